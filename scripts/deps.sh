# Installs the Debian packages the project needs, only those missing. Sourced by test.sh, run.sh, bench.sh and
# fuzz.sh.
# Usage: xl_install_deps build|test|run|bench|fuzz

xl_packages_build="cmake g++ make libgtest-dev g++-mingw-w64-x86-64 clang-format"
xl_packages_fuzz="clang libclang-rt-dev"
xl_packages_wine="wine64 xvfb xdotool imagemagick fonts-wqy-microhei locales python3 osslsigncode openssl curl nsis wixl msitools python3-yaml"

xl_install_deps() {
    local wanted="$xl_packages_build"
    case "${1:-build}" in
        test) wanted="$wanted $xl_packages_wine $xl_packages_fuzz" ;;
        run | bench) wanted="$wanted $xl_packages_wine" ;;
        fuzz) wanted="$wanted $xl_packages_fuzz" ;;
    esac
    local missing=()
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}
