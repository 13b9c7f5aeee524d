#include "host/fake/fake_host.h"

#include <iconv.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/list_file.h"
#include "app/text_rules.h"
#include "window/definition.h"

namespace fs = std::filesystem;

namespace xl::fake {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Windows wildcard match on one name, case-insensitive: '*' any run, '?' one character; "*.*" and a pattern
// ending in ".*" also match a name without an extension, as Windows does.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::string p = lower(pattern), n = lower(name);
    if (p == "*.*") return true;
    std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    if (pi + 2 == p.size() && p[pi] == '.' && p[pi + 1] == '*') return true;
    return pi == p.size();
}

// The system's converter, as the Windows host uses its own: GBK bytes to UTF-8, strictly.
std::optional<std::string> gbkToUtf8(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(bytes), out(bytes.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool ok =
        iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

// ---- FakeObject
// -------------------------------------------------------------------------------------------------

FakeObject& FakeObject::set(std::string_view name, Value value) {
    members_[lower(name)] = [value](std::span<const Variant>) { return value; };
    return *this;
}

FakeObject& FakeObject::on(std::string_view name, Member member) {
    members_[lower(name)] = std::move(member);
    return *this;
}

FakeObject& FakeObject::fail(std::string_view name, std::uint32_t code) {
    failures_[lower(name)] = code;
    return *this;
}

ObjectPtr FakeObject::collection(std::vector<ObjectPtr> items) {
    auto c = std::make_shared<FakeObject>();
    c->set("Count", Variant::ofInt(static_cast<std::int64_t>(items.size())));
    c->on("Item", [items](std::span<const Variant> args) -> Value {
        if (args.empty()) return Variant{};
        const Variant& a = args[0];
        std::int64_t i = a.kind == Variant::Kind::Double ? static_cast<std::int64_t>(a.number) : a.integer;
        if (i < 0 || i >= static_cast<std::int64_t>(items.size())) return Variant{};
        return items[static_cast<std::size_t>(i)];
    });
    return c;
}

// ---- construction
// -------------------------------------------------------------------------------------------------

FakeHost::FakeHost()
    : host_{*this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this} {
    std::string templ = (fs::temp_directory_path() / "xl-fake-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make the fake host's folder");
    root_ = templ;
    makeDirectory("C:\\");
    makeDirectory(programFolder());
    environment_["TEMP"] = "C:\\Users\\user\\Temp";
    environment_["SYSTEMROOT"] = "C:\\windows";
}

FakeHost::~FakeHost() {
    stop_ = true;
    joinWorkers();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void FakeHost::joinWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        workers.swap(workers_);
    }
    for (std::thread& t : workers)
        if (t.joinable()) t.join();
}

bool FakeHost::fails(std::string_view call, std::string_view arg) const {
    std::lock_guard lock(mu_);
    auto it = failing_.find(std::string(call));
    if (it == failing_.end()) return false;
    for (const auto& when : it->second)
        if (!when || when(arg)) return true;
    return false;
}

void FakeHost::failCall(std::string_view call, std::function<bool(std::string_view)> when) {
    std::lock_guard lock(mu_);
    failing_[std::string(call)].push_back(std::move(when));
}

// ---- window and events
// ----------------------------------------------------------------------------------------------

std::vector<std::string> FakeHost::callLog() const {
    std::lock_guard lock(mu_);
    return callLog_;
}

void FakeHost::note(std::string_view entry) {
    std::lock_guard lock(mu_);
    callLog_.emplace_back(entry);
}

bool FakeHost::showStartWindow(const WindowDefinition& definition, EventSink& sink) {
    note("showStartWindow");
    if (fails("showStartWindow")) return false;
    {
        std::lock_guard lock(mu_);
        definition_ = &definition;
        sink_ = &sink;
        controls_.clear();
        for (const ControlDef& c : definition.controls) {
            ControlState& s = controls_[c.id];
            s.caption = std::string(c.caption);
            if (c.kind == ControlKind::ProgressBar) s.progress = c.rangeMin;
            if (c.kind == ControlKind::Tree)
                for (const TreeItemDef& item : definition.treeItems)
                    s.items.push_back({std::string(item.text), item.parent});
        }
        controls_[definition.window.id].caption = std::string(definition.window.title);
        shown_ = true;
    }
    sink.deliver(definition.window.id, Event::Created);
    return true;
}

void FakeHost::messageLoop() {
    note("messageLoop");
    if (session_) session_();
    close();
}

void FakeHost::close() {
    closing_ = true;
    stop_ = true;
}

void FakeHost::processPendingEvents() {
    std::vector<std::pair<ControlId, Event>> queued;
    {
        std::lock_guard lock(mu_);
        ++pumps_;
        queued.swap(queued_);
    }
    for (auto [id, ev] : queued) deliver(id, ev);
}

void FakeHost::registerRelease(std::function<void()> release) {
    note("registerRelease");
    std::lock_guard lock(mu_);
    release_ = std::move(release);
}

void FakeHost::endProcess(int exitCode) {
    note("endProcess");
    stop_ = true;
    joinWorkers();
    std::function<void()> release;
    {
        std::lock_guard lock(mu_);
        if (exitCode_) return;  // the process has ended already
        exitCode_ = exitCode;
        release.swap(release_);
    }
    if (release) {
        ++releaseRuns_;
        note("release");
        release();
    }
}

void FakeHost::deliver(ControlId control, Event event) {
    EventSink* sink = nullptr;
    {
        std::lock_guard lock(mu_);
        if (sink_ == nullptr || closing_) return;
        auto it = controls_.find(control);
        if (it != controls_.end() && it->second.disabled) return;
        sink = sink_;
    }
    sink->deliver(control, event);
}

void FakeHost::click(ControlId control) {
    deliver(control, Event::Click);
}

void FakeHost::click(std::string_view controlName) {
    for (const ControlDef& c : kControls)
        if (c.name == controlName) return click(c.id);
    throw std::invalid_argument("no control named " + std::string(controlName));
}

void FakeHost::selectPage(int page) {
    {
        std::lock_guard lock(mu_);
        state(ctl::高级选择夹1).selectedPage = page;
    }
    deliver(ctl::高级选择夹1, Event::PageChanged);
}

void FakeHost::queueEvent(ControlId control, Event event) {
    std::lock_guard lock(mu_);
    queued_.emplace_back(control, event);
}

void FakeHost::advance(std::uint32_t ms) {
    // Every timer of the definition ticks at its interval, whichever page is shown.
    std::vector<std::pair<ControlId, int>> timers;
    if (definition_ != nullptr)
        for (const ControlDef& c : definition_->controls)
            if (c.kind == ControlKind::Timer && c.timerIntervalMs > 0)
                timers.emplace_back(c.id, c.timerIntervalMs);
    for (std::uint32_t i = 0; i < ms; ++i) {
        {
            std::lock_guard lock(mu_);
            ++ticks_;
            ++sinceTick_;
        }
        for (auto [id, interval] : timers)
            if (sinceTick_ % static_cast<std::uint32_t>(interval) == 0) deliver(id, Event::Tick);
    }
}

// ---- controls
// ----------------------------------------------------------------------------------------------------------

ControlState& FakeHost::state(ControlId id) {
    auto it = controls_.find(id);
    if (it == controls_.end()) throw std::out_of_range("no such control");
    return it->second;
}

ControlState FakeHost::control(ControlId id) const {
    std::lock_guard lock(mu_);
    auto it = controls_.find(id);
    if (it == controls_.end()) throw std::out_of_range("no such control");
    return it->second;
}

ControlState FakeHost::control(std::string_view name) const {
    for (const ControlDef& c : kControls)
        if (c.name == name) return control(c.id);
    throw std::invalid_argument("no control named " + std::string(name));
}

std::string FakeHost::caption(ControlId c) {
    std::lock_guard lock(mu_);
    return state(c).caption;
}
void FakeHost::setCaption(ControlId c, std::string_view text) {
    std::lock_guard lock(mu_);
    ControlState& s = state(c);
    s.caption = std::string(text);
    s.captionWrites.emplace_back(text);
}
bool FakeHost::disabled(ControlId c) {
    std::lock_guard lock(mu_);
    return state(c).disabled;
}
void FakeHost::setDisabled(ControlId c, bool disabled) {
    std::lock_guard lock(mu_);
    state(c).disabled = disabled;
}
int FakeHost::selectedPage(ControlId tab) {
    std::lock_guard lock(mu_);
    return state(tab).selectedPage;
}
void FakeHost::setProgress(ControlId bar, int position) {
    std::lock_guard lock(mu_);
    ControlState& s = state(bar);
    s.progress = std::clamp(position, 0, 100);
    s.progressSteps.push_back(s.progress);
}
void FakeHost::listBoxAdd(ControlId list, std::string_view text) {
    std::lock_guard lock(mu_);
    state(list).lines.emplace_back(text);
}
void FakeHost::reportAddColumn(ControlId list, std::string_view title, int width) {
    std::lock_guard lock(mu_);
    state(list).columns.emplace_back(std::string(title), width);
}
int FakeHost::reportColumnCount(ControlId list) {
    std::lock_guard lock(mu_);
    return static_cast<int>(state(list).columns.size());
}
int FakeHost::reportRowCount(ControlId list) {
    std::lock_guard lock(mu_);
    return static_cast<int>(state(list).rows.size());
}
int FakeHost::reportInsertRow(ControlId list, std::string_view firstCell) {
    std::lock_guard lock(mu_);
    ControlState& s = state(list);
    s.rows.push_back({{std::string(firstCell)}, 0});
    return static_cast<int>(s.rows.size()) - 1;
}
void FakeHost::reportSetCell(ControlId list, int row, int column, std::string_view text) {
    std::lock_guard lock(mu_);
    ControlState& s = state(list);
    if (row < 0 || row >= static_cast<int>(s.rows.size()) || column < 0) return;
    auto& cells = s.rows[static_cast<std::size_t>(row)].cells;
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = std::string(text);
}
std::string FakeHost::reportCell(ControlId list, int row, int column) {
    std::lock_guard lock(mu_);
    ControlState& s = state(list);
    if (row < 0 || row >= static_cast<int>(s.rows.size()) || column < 0) return {};
    const auto& cells = s.rows[static_cast<std::size_t>(row)].cells;
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : "";
}
int FakeHost::reportCheckState(ControlId list, int row) {
    std::lock_guard lock(mu_);
    ControlState& s = state(list);
    if (row < 0 || row >= static_cast<int>(s.rows.size())) return 0;
    return s.rows[static_cast<std::size_t>(row)].check;
}
void FakeHost::reportSetCheckState(ControlId list, int row, int check) {
    std::lock_guard lock(mu_);
    ControlState& s = state(list);
    if (row < 0 || row >= static_cast<int>(s.rows.size())) return;
    s.rows[static_cast<std::size_t>(row)].check = check;
}
void FakeHost::reportDeleteAllRows(ControlId list) {
    std::lock_guard lock(mu_);
    state(list).rows.clear();
}
TreeItem FakeHost::treeAddItem(ControlId tree, TreeItem parent, std::string_view text) {
    std::lock_guard lock(mu_);
    ControlState& s = state(tree);
    if (parent != kNoTreeItem && (parent < 0 || parent >= static_cast<int>(s.items.size())))
        return kNoTreeItem;
    s.items.push_back({std::string(text), parent});
    return static_cast<TreeItem>(s.items.size()) - 1;
}
int FakeHost::treeItemCount(ControlId tree) {
    std::lock_guard lock(mu_);
    return static_cast<int>(state(tree).items.size());
}
int FakeHost::gridRowCount(ControlId grid) {
    std::lock_guard lock(mu_);
    return static_cast<int>(state(grid).grid.size());
}
void FakeHost::setGridRowCount(ControlId grid, int rows) {
    std::lock_guard lock(mu_);
    ControlState& s = state(grid);
    s.grid.resize(static_cast<std::size_t>(std::max(rows, 0)));
    if (s.currentRow >= rows) s.currentRow = rows - 1;
}
std::string FakeHost::gridCell(ControlId grid, int row, int column) {
    std::lock_guard lock(mu_);
    ControlState& s = state(grid);
    if (row < 0 || row >= static_cast<int>(s.grid.size()) || column < 0) return {};
    const auto& cells = s.grid[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : "";
}
void FakeHost::setGridCell(ControlId grid, int row, int column, std::string_view text) {
    std::lock_guard lock(mu_);
    ControlState& s = state(grid);
    if (row < 0 || row >= static_cast<int>(s.grid.size()) || column < 0) return;
    auto& cells = s.grid[static_cast<std::size_t>(row)];
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = std::string(text);
}
void FakeHost::setGridCurrentCell(ControlId grid, int row, int column) {
    std::lock_guard lock(mu_);
    ControlState& s = state(grid);
    if (row < 0 || row >= static_cast<int>(s.grid.size())) return;
    s.currentRow = row;
    s.currentColumn = column;
}
int FakeHost::gridCurrentRow(ControlId grid) {
    std::lock_guard lock(mu_);
    return state(grid).currentRow;
}

// ---- dialogs
// ---------------------------------------------------------------------------------------------------------

int FakeHost::messageBox(std::string_view text, std::uint32_t style, std::optional<std::string_view> title) {
    MessageBoxCall call{std::string(text), style,
                        title ? std::optional<std::string>(std::string(*title)) : std::nullopt};
    std::function<void(const MessageBoxCall&)> hook;
    int answer = 0;
    {
        std::lock_guard lock(mu_);
        messageBoxes_.push_back(call);
        hook = messageBoxHook_;
        answer = messageBoxAnswer_;
    }
    if (hook) hook(call);
    return answer;
}

std::vector<MessageBoxCall> FakeHost::messageBoxes() const {
    std::lock_guard lock(mu_);
    return messageBoxes_;
}

// ---- files
// ------------------------------------------------------------------------------------------------------------

std::string FakeHost::localPath(std::string_view windowsPath) const {
    std::string p(windowsPath);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':') p = std::string(1, static_cast<char>(std::toupper(p[0]))) + p.substr(2);
    return root_ + "/" + p;
}

void FakeHost::makeDirectory(std::string_view windowsPath) {
    fs::create_directories(localPath(windowsPath));
}

void FakeHost::writeFile(std::string_view windowsPath, std::string_view bytes) {
    fs::path p = localPath(windowsPath);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::optional<std::string> FakeHost::readFile(std::string_view windowsPath) const {
    std::ifstream in(localPath(windowsPath), std::ios::binary);
    if (!in || fs::is_directory(localPath(windowsPath))) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void FakeHost::setAttributes(std::string_view path, std::uint32_t attributes) {
    std::lock_guard lock(mu_);
    attributes_[localPath(path)] = attributes;
}

void FakeHost::setTrust(std::string_view path, std::uint32_t code) {
    std::lock_guard lock(mu_);
    trust_[localPath(path)] = code;
}

std::string FakeHost::programFolder() {
    return "C:\\Program Files\\Xiuling";
}

bool FakeHost::createDirectory(std::string_view path) {
    if (fails("createDirectory", path)) return false;
    std::error_code ec;
    return fs::create_directory(localPath(path), ec);
}

bool FakeHost::deleteFile(std::string_view path) {
    if (fails("deleteFile", path)) return false;
    std::string local = localPath(path);
    std::lock_guard lock(mu_);
    if (isHeld(local)) return false;  // as Windows refuses a file another handle holds
    auto attr = attributes_.find(local);
    if (attr != attributes_.end() && (attr->second & 1u)) return false;  // read-only, as Windows refuses
    std::error_code ec;
    if (fs::is_directory(local, ec)) return false;
    return fs::remove(local, ec);
}

bool FakeHost::fileExists(std::string_view path) {
    if (fails("fileExists", path)) return false;
    std::error_code ec;
    return fs::exists(localPath(path), ec);
}

FileNo FakeHost::openForWriting(std::string_view path) {
    if (fails("openForWriting", path)) return 0;
    std::string local = localPath(path);
    std::error_code ec;
    if (fs::is_directory(local, ec)) return 0;
    std::lock_guard lock(mu_);
    if (isHeld(local)) return 0;
    // A new file: an old one, or a link, under the name goes first; nothing is written through a link.
    if (fs::is_symlink(local, ec)) fs::remove(local, ec);
    std::ofstream out(local, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    FileNo n = nextFile_++;
    openFiles_[n] = local;
    return n;
}

bool FakeHost::write(FileNo file, std::span<const std::byte> bytes) {
    std::string local;
    {
        std::lock_guard lock(mu_);
        auto it = openFiles_.find(file);
        if (it == openFiles_.end()) return false;
        local = it->second;
    }
    if (fails("write", local)) return false;
    std::ofstream out(local, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void FakeHost::close(FileNo file) {
    std::lock_guard lock(mu_);
    openFiles_.erase(file);
    holds_.erase(file);
}

FileNo FakeHost::holdFolder(std::string_view path) {
    if (fails("holdFolder", path)) return 0;
    std::string local = localPath(path);
    std::error_code ec;
    fs::create_directory(local, ec);
    if (fs::is_symlink(local, ec) || !fs::is_directory(local, ec)) return 0;  // a link is not the folder
    std::lock_guard lock(mu_);
    FileNo n = nextFile_++;
    holds_[n] = local;
    return n;
}

FileNo FakeHost::holdUnchanged(std::string_view path) {
    if (fails("holdUnchanged", path)) return 0;
    std::string local = localPath(path);
    std::error_code ec;
    if (fs::is_symlink(local, ec) || !fs::is_regular_file(local, ec)) return 0;
    std::lock_guard lock(mu_);
    for (const auto& [n, open] : openFiles_)
        if (open == local) return 0;  // still being written
    FileNo n = nextFile_++;
    holds_[n] = local;
    return n;
}

bool FakeHost::held(std::string_view windowsPath) const {
    std::string local = localPath(windowsPath);
    std::lock_guard lock(mu_);
    return isHeld(local);
}

bool FakeHost::isHeld(const std::string& local) const {
    for (const auto& [n, path] : holds_)
        if (path == local) return true;
    return false;
}

std::optional<std::string> FakeHost::readAll(std::string_view path) {
    if (fails("readAll", path)) return std::nullopt;
    return readFile(path);
}

std::vector<FoundFile> FakeHost::findFiles(std::string_view pattern, std::uint32_t attributeMask) {
    std::vector<FoundFile> found;
    if (fails("findFiles", pattern)) return found;
    int slash = text::findLast(pattern, "\\");
    if (slash < 0) return found;  // no folder: nothing is resolved against a current directory
    std::string folder = text::left(pattern, slash - 1);
    std::string namePattern = text::right(pattern, static_cast<int>(pattern.size()) - slash);
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(localPath(folder.empty() ? "\\" : folder), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::lock_guard lock(mu_);
    for (const std::string& name : names) {
        std::string local = localPath(folder + "\\" + name);
        std::uint32_t attrs = fs::is_directory(local, ec) ? 16u : 32u;
        auto it = attributes_.find(local);
        if (it != attributes_.end()) attrs |= it->second;
        // Like FindFirstFile's callers: a folder only when the mask asks for folders; hidden and system
        // entries only when the mask includes them.
        if ((attrs & 16u) && !(attributeMask & 16u)) continue;
        if ((attrs & 2u) && !(attributeMask & 2u)) continue;
        if ((attrs & 4u) && !(attributeMask & 4u)) continue;
        if (wildcardMatch(namePattern, name)) found.push_back({name, attrs});
    }
    return found;
}

std::uint32_t FakeHost::verifyTrust(std::string_view path) {
    std::lock_guard lock(mu_);
    auto it = trust_.find(localPath(path));
    return it == trust_.end() ? 0u : it->second;
}

// ---- list database
// ---------------------------------------------------------------------------------------------------

bool FakeHost::open(std::string_view path, std::string_view) {
    std::optional<std::string> bytes = readAll(path);
    auto records = bytes ? listfile::parse(*bytes, gbkToUtf8) : std::nullopt;
    std::lock_guard lock(mu_);
    records_.clear();
    currentRecord_ = 0;
    if (!records) return false;
    records_ = std::move(*records);
    return true;
}

int FakeHost::recordCount() {
    std::lock_guard lock(mu_);
    return static_cast<int>(records_.size());
}

bool FakeHost::goToRecord(int record) {
    std::lock_guard lock(mu_);
    if (record < 1 || record > static_cast<int>(records_.size())) return false;
    currentRecord_ = record;
    return true;
}

std::string FakeHost::field(int field) {
    std::lock_guard lock(mu_);
    if (currentRecord_ < 1) return {};
    const auto& fields = records_[static_cast<std::size_t>(currentRecord_ - 1)];
    return field >= 1 && field <= static_cast<int>(fields.size())
               ? fields[static_cast<std::size_t>(field - 1)]
               : "";
}

// ---- registry
// ---------------------------------------------------------------------------------------------------------

void FakeHost::setRegistryValue(std::string_view path, std::string_view text) {
    std::lock_guard lock(mu_);
    registry_[lower(path)] = std::string(text);
}

std::optional<std::string> FakeHost::registryValue(std::string_view path) const {
    std::lock_guard lock(mu_);
    auto it = registry_.find(lower(path));
    if (it == registry_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> FakeHost::registryWrites() const {
    std::lock_guard lock(mu_);
    return registryWrites_;
}

std::string FakeHost::readText(RegistryRoot, std::string_view path, std::string_view defaultText) {
    if (fails("readText", path)) return std::string(defaultText);
    auto value = registryValue(path);
    return value ? *value : std::string(defaultText);
}

bool FakeHost::writeText(RegistryRoot, std::string_view path, std::string_view text) {
    if (fails("writeText", path)) return false;
    std::lock_guard lock(mu_);
    registry_[lower(path)] = std::string(text);
    registryWrites_.push_back(std::string(path) + "=" + std::string(text));
    return true;
}

// ---- processes and system
// -----------------------------------------------------------------------------------------

RunResult FakeHost::run(const RunRequest& request) {
    std::function<RunResult(const RunRequest&)> answer;
    {
        std::lock_guard lock(mu_);
        runs_.push_back(request);
        answer = runAnswer_;
    }
    if (fails("run", request.commandLine)) return {false, 0, 2};
    if (answer) return answer(request);
    return {true, 0, 0};
}

std::vector<RunRequest> FakeHost::processRuns() const {
    std::lock_guard lock(mu_);
    return runs_;
}

std::uint32_t FakeHost::tickCount() {
    std::lock_guard lock(mu_);
    return ticks_;
}

std::string FakeHost::systemFolder() {
    return "C:\\windows\\system32";
}

void FakeHost::setEnvironment(std::string_view name, std::string_view value) {
    std::lock_guard lock(mu_);
    environment_[upper(name)] = std::string(value);
}

std::string FakeHost::expandEnvironment(std::string_view text) {
    std::lock_guard lock(mu_);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find('%', i);
        std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        auto it = environment_.find(upper(text.substr(open + 1, close - open - 1)));
        out.append(text.substr(i, open - i));
        if (it != environment_.end()) {
            out += it->second;
            i = close + 1;
        } else {
            out += '%';  // undefined: kept as written; its closing '%' may open the next name
            i = open + 1;
            out.append(text.substr(i, close - i));
            i = close;
        }
    }
    out.append(text.substr(i));
    return out;
}

bool FakeHost::broadcastMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam, std::uint32_t timeoutMs) {
    std::lock_guard lock(mu_);
    broadcasts_.push_back({window, message, wParam, lParam, timeoutMs});
    return !fails("broadcastMessage");
}

std::vector<Broadcast> FakeHost::broadcasts() const {
    std::lock_guard lock(mu_);
    return broadcasts_;
}

// ---- automation
// ---------------------------------------------------------------------------------------------------------

void FakeHost::addObject(std::string_view progId, ObjectPtr object) {
    std::lock_guard lock(mu_);
    progIds_[lower(progId)] = std::move(object);
}

Variant FakeHost::store(const Value& value) {
    if (const auto* v = std::get_if<Variant>(&value)) return *v;
    const ObjectPtr& object = std::get<ObjectPtr>(value);
    if (!object) return Variant{};
    ObjectId id = nextObject_++;
    objects_[id] = object;
    return Variant::ofObject(id);
}

// The codes the platform gives for the same failures.
namespace {
constexpr std::uint32_t kFailed = 0x80004005;       // E_FAIL: a call told to fail
constexpr std::uint32_t kNoObject = 0x80004003;     // E_POINTER: no such object
constexpr std::uint32_t kUnknownName = 0x80020006;  // DISP_E_UNKNOWNNAME
constexpr std::uint32_t kNoClass = 0x800401F3;      // CO_E_CLASSSTRING: no such programmatic identifier
}  // namespace

std::optional<ObjectId> FakeHost::create(std::string_view progId) {
    if (fails("create", progId)) {
        lastError_ = kFailed;
        return std::nullopt;
    }
    std::lock_guard lock(mu_);
    auto it = progIds_.find(lower(progId));
    if (it == progIds_.end()) {
        lastError_ = kNoClass;
        return std::nullopt;
    }
    lastError_ = 0;
    return store(it->second).object;
}

Variant FakeHost::invoke(ObjectId object, std::string_view name, std::span<const Variant> args) {
    if (fails("automation", name)) {
        lastError_ = kFailed;
        return Variant{};
    }
    ObjectPtr target;
    Member member;
    {
        std::lock_guard lock(mu_);
        auto it = objects_.find(object);
        if (it == objects_.end()) {
            lastError_ = kNoObject;
            return Variant{};
        }
        target = it->second;
        target->calls.emplace_back(name);
        if (auto f = target->failures_.find(lower(name)); f != target->failures_.end()) {
            lastError_ = f->second;
            return Variant{};
        }
        auto m = target->members_.find(lower(name));
        if (m == target->members_.end()) {
            lastError_ = kUnknownName;
            return Variant{};
        }
        member = m->second;
    }
    Value result = member(args);
    std::lock_guard lock(mu_);
    lastError_ = 0;
    return store(result);
}

Variant FakeHost::get(ObjectId object, std::string_view name, std::span<const Variant> args) {
    return invoke(object, name, args);
}

Variant FakeHost::call(ObjectId object, std::string_view name, std::span<const Variant> args) {
    return invoke(object, name, args);
}

bool FakeHost::put(ObjectId object, std::string_view name, const Variant& value) {
    if (fails("automation", name)) {
        lastError_ = kFailed;
        return false;
    }
    std::lock_guard lock(mu_);
    auto it = objects_.find(object);
    if (it == objects_.end()) {
        lastError_ = kNoObject;
        return false;
    }
    it->second->puts_[std::string(name)] = value;
    lastError_ = 0;
    return true;
}

void FakeHost::release(ObjectId object) {
    std::lock_guard lock(mu_);
    objects_.erase(object);
}

std::size_t FakeHost::liveObjects() const {
    std::lock_guard lock(mu_);
    return objects_.size();
}

// ---- WMI
// ------------------------------------------------------------------------------------------------------------------

void FakeHost::setWmiClass(std::string_view className,
                           std::vector<std::map<std::string, Variant>> instances) {
    std::lock_guard lock(mu_);
    auto& stored = wmi_[lower(className)];
    stored.clear();
    for (auto& instance : instances) {
        std::map<std::string, Variant> byLower;
        for (auto& [k, v] : instance) byLower[lower(k)] = v;
        stored.push_back(std::move(byLower));
    }
}

std::vector<WmiInstance> FakeHost::instances(std::string_view className,
                                             std::span<const std::string_view> properties) {
    std::lock_guard lock(mu_);
    std::string query = std::string(className) + ":";
    for (std::size_t i = 0; i < properties.size(); ++i) query += (i ? "," : "") + std::string(properties[i]);
    wmiQueries_.push_back(query);
    std::vector<WmiInstance> out;
    if (fails("wmi", className)) return out;
    auto it = wmi_.find(lower(className));
    if (it == wmi_.end()) return out;
    for (const auto& instance : it->second) {
        WmiInstance values;
        for (std::string_view p : properties) {
            auto v = instance.find(lower(p));
            values.push_back(v == instance.end() ? Variant::missing() : v->second);
        }
        out.push_back(std::move(values));
    }
    return out;
}

std::vector<std::string> FakeHost::wmiQueries() const {
    std::lock_guard lock(mu_);
    return wmiQueries_;
}

void FakeHost::prefetch(std::span<const WmiQuery> queries) {
    std::lock_guard lock(mu_);
    for (const WmiQuery& q : queries) {
        std::string text = std::string(q.className) + ":";
        for (std::size_t i = 0; i < q.properties.size(); ++i)
            text += (i ? "," : "") + std::string(q.properties[i]);
        wmiPrefetches_.push_back(text);
    }
}

std::vector<std::string> FakeHost::wmiPrefetches() const {
    std::lock_guard lock(mu_);
    return wmiPrefetches_;
}

// ---- internet
// -------------------------------------------------------------------------------------------------------------

void FakeHost::setResponse(std::string_view url, FakeResponse response) {
    std::lock_guard lock(mu_);
    responses_[std::string(url)] = std::move(response);
}

bool FakeHost::getConnectedState(std::uint32_t& flags) {
    std::lock_guard lock(mu_);
    flags = connectedFlags_;
    return true;
}

InternetHandle FakeHost::open(std::string_view agent, std::uint32_t accessType) {
    std::lock_guard lock(mu_);
    internetOpens_.emplace_back(std::string(agent), accessType);
    if (fails("internetOpen", agent)) return 0;
    InternetHandle h = nextHandle_++;
    handles_[h] = std::nullopt;
    return h;
}

bool FakeHost::setDecoding(InternetHandle internet, bool on) {
    std::lock_guard lock(mu_);
    if (handles_.count(internet) == 0) return false;
    if (on)
        decoding_.insert(internet);
    else
        decoding_.erase(internet);
    return true;
}

InternetHandle FakeHost::openUrl(InternetHandle internet, std::string_view url, std::string_view headers,
                                 std::uint32_t flags) {
    std::lock_guard lock(mu_);
    urlOpens_.push_back(
        {internet, std::string(url), std::string(headers), flags, decoding_.count(internet) > 0});
    if (fails("openUrl", url) || handles_.count(internet) == 0) return 0;
    auto it = responses_.find(std::string(url));
    if (it == responses_.end() || it->second.openFails) return 0;
    InternetHandle h = nextHandle_++;
    handles_[h] = Request{it->second};
    return h;
}

std::optional<std::uint32_t> FakeHost::statusCode(InternetHandle request) {
    std::lock_guard lock(mu_);
    auto it = handles_.find(request);
    if (it == handles_.end() || !it->second) return std::nullopt;
    return it->second->response.status;
}

std::optional<std::uint32_t> FakeHost::contentLength(InternetHandle request) {
    std::lock_guard lock(mu_);
    auto it = handles_.find(request);
    if (it == handles_.end() || !it->second) return std::nullopt;
    return it->second->response.contentLength;
}

std::optional<std::size_t> FakeHost::read(InternetHandle request, std::span<std::byte> buffer) {
    std::function<void(std::size_t)> onRead;
    std::size_t delivered = 0;
    std::optional<std::size_t> n = readLocked(request, buffer, onRead, delivered);
    if (n && *n > 0 && onRead) onRead(delivered);
    return n;
}

std::optional<std::size_t> FakeHost::readLocked(InternetHandle request, std::span<std::byte> buffer,
                                                std::function<void(std::size_t)>& onRead,
                                                std::size_t& delivered) {
    std::lock_guard lock(mu_);
    auto it = handles_.find(request);
    if (it == handles_.end() || !it->second) return std::nullopt;
    Request& r = *it->second;
    if (r.response.failAfter && r.delivered >= *r.response.failAfter) return std::nullopt;
    while (r.chunk < r.response.chunks.size() && r.offset >= r.response.chunks[r.chunk].size()) {
        ++r.chunk;
        r.offset = 0;
    }
    if (r.chunk >= r.response.chunks.size()) return 0;
    const std::string& chunk = r.response.chunks[r.chunk];
    std::size_t n = std::min(buffer.size(), chunk.size() - r.offset);
    if (r.response.failAfter) n = std::min(n, *r.response.failAfter - r.delivered);
    std::memcpy(buffer.data(), chunk.data() + r.offset, n);
    r.offset += n;
    r.delivered += n;
    onRead = r.response.onRead;
    delivered = r.delivered;
    return n;
}

void FakeHost::close(InternetHandle handle) {
    std::lock_guard lock(mu_);
    handles_.erase(handle);
    decoding_.erase(handle);
}

std::set<InternetHandle> FakeHost::openInternetHandles() const {
    std::lock_guard lock(mu_);
    std::set<InternetHandle> open;
    for (const auto& [h, r] : handles_) open.insert(h);
    return open;
}

std::vector<UrlOpen> FakeHost::urlOpens() const {
    std::lock_guard lock(mu_);
    return urlOpens_;
}

std::vector<std::pair<std::string, std::uint32_t>> FakeHost::internetOpens() const {
    std::lock_guard lock(mu_);
    return internetOpens_;
}

// ---- threads
// ----------------------------------------------------------------------------------------------------------------

bool FakeHost::start(std::function<void()> routine) {
    if (fails("start")) return false;
    std::lock_guard lock(mu_);
    workers_.emplace_back(std::move(routine));
    return true;
}

}  // namespace xl::fake
