# Delay-import libraries (MinGW-w64): a DLL linked through one is loaded on the first call into it, not with the
# module that calls it. The host library links this way the system DLLs that its window's first paint does not
# use (the save dialog, the shell, WinINet, signature checks), so that loading it costs the start only what the
# window needs. Each library is made once, when CMake configures the build, from the toolchain's own import
# library: every function that one names, so a new call needs no change here.
#
# xl_delay_import(<variable> <dll>...): sets <variable> to the list of delay-import libraries of those DLLs.
function(xl_delay_import variable)
    find_program(XL_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool x86_64-w64-mingw32-dlltool dlltool REQUIRED)
    set(out ${CMAKE_BINARY_DIR}/delay-import)
    file(MAKE_DIRECTORY ${out})
    set(libraries)
    foreach(dll IN LISTS ARGN)
        find_library(XL_IMPORT_${dll} NAMES lib${dll}.a REQUIRED)
        set(library ${out}/lib${dll}-delay.a)
        if(NOT EXISTS ${library} OR ${XL_IMPORT_${dll}} IS_NEWER_THAN ${library})
            execute_process(COMMAND ${CMAKE_NM} --defined-only ${XL_IMPORT_${dll}}
                            OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
            if(failed)
                message(FATAL_ERROR "cannot list the functions of ${XL_IMPORT_${dll}}")
            endif()
            # The import library names each function's pointer "__imp_NAME".
            string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?$]+" pointers "${symbols}")
            list(REMOVE_DUPLICATES pointers)
            set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
            foreach(pointer IN LISTS pointers)
                string(REPLACE " I __imp_" "" name "${pointer}")
                string(APPEND def "${name}\n")
            endforeach()
            file(WRITE ${out}/${dll}.def "${def}")
            execute_process(COMMAND ${XL_DLLTOOL} --input-def ${out}/${dll}.def --dllname ${dll}.dll
                                    --output-delaylib ${library}
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "dlltool could not make the delay-import library of ${dll}")
            endif()
        endif()
        list(APPEND libraries ${library})
    endforeach()
    set(${variable} ${libraries} PARENT_SCOPE)
endfunction()
