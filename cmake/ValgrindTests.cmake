# velmorin_add_valgrind_test(NAME name TARGET test_executable [CASES case ...] [TIMEOUT s] [LABELS ...])
# Runs a QtTest executable once more under valgrind's memcheck, for what AddressSanitizer cannot see:
# invalid accesses made inside Qt's own libraries (an object freed while Qt is still inside one of its
# calls or signals). Any memcheck error fails the test (exit code 97); leaks are not counted. CASES
# names the test functions to run (all of them when none is given), to keep the run affordable.
# Labelled "valgrind"; takes two CTest slots, as the QtTest programs do; run on the offscreen platform from the project root, like velmorin_add_test.
set(VELMORIN_VALGRIND_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/../tests/support/valgrind/qt.supp)

function(velmorin_add_valgrind_test)
  # valgrind cannot run a program built with AddressSanitizer: the sanitizer build has no such runs.
  if(VELMORIN_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(V "" "NAME;TARGET;TIMEOUT" "CASES;LABELS;ENV" ${ARGN})
  if(NOT V_TIMEOUT)
    set(V_TIMEOUT 600)
  endif()
  add_test(NAME ${V_NAME}
    COMMAND valgrind --tool=memcheck --error-exitcode=97 --leak-check=no --track-origins=no
            --num-callers=30 --suppressions=${VELMORIN_VALGRIND_SUPPRESSIONS}
            $<TARGET_FILE:${V_TARGET}> ${V_CASES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${V_NAME} PROPERTIES
    LABELS "valgrind;${V_LABELS}" TIMEOUT ${V_TIMEOUT} PROCESSORS 2
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${V_ENV}")
endfunction()
