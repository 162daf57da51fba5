# Run as a script (cmake -P) by the test that cmake/Tests.cmake adds for each of the processor's
# sources: compiles SOURCE for arm64 Linux, syntax only, with the flags the x86-64 build gives it in
# COMPILE_COMMANDS, through Debian's cross compiler COMPILER. Nothing is generated; what is checked is
# that every instruction-set-specific line sits behind its guard and the plain path compiles alone.

if (NOT EXISTS "${COMPILER}")
    message (FATAL_ERROR "No arm64 cross compiler: install g++-aarch64-linux-gnu (scripts/test does)")
endif()

file (READ "${COMPILE_COMMANDS}" commands)
string (JSON count LENGTH "${commands}")
math (EXPR last "${count} - 1")

foreach (i RANGE ${last})
    string (JSON file GET "${commands}" ${i} file)

    if (file STREQUAL SOURCE)
        string (JSON command GET "${commands}" ${i} command)
        separate_arguments (arguments UNIX_COMMAND "${command}")
        list (POP_FRONT arguments)

        # The flags that make and name the object file go; syntax only instead.
        list (FIND arguments -o output)
        list (REMOVE_AT arguments ${output})
        list (REMOVE_AT arguments ${output})
        list (REMOVE_ITEM arguments -c "${SOURCE}")

        execute_process (COMMAND "${COMPILER}" -fsyntax-only ${arguments} "${SOURCE}" RESULT_VARIABLE result)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "${SOURCE} does not compile for arm64")
        endif()

        return()
    endif()
endforeach()

message (FATAL_ERROR "${SOURCE} is not in ${COMPILE_COMMANDS}")
