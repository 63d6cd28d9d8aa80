# velmorin_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV ...] [TIMEOUT s] [ALSO_PT_BR])
# ALSO_PT_BR runs the same executable once more as name_pt_BR under LC_ALL=pt_BR.UTF-8.
# A QtTest executable run by CTest on the offscreen platform, from the project root,
# so tests reach ../shared/testdata by the relative path ../shared/testdata.
# Every test labelled unit is also a dependency of the target velmorin_unit_tests, so that a build
# for the unit tests alone (the sanitizer run of scripts/test.sh) builds them and what they need.
if(NOT TARGET velmorin_unit_tests)
  add_custom_target(velmorin_unit_tests)
endif()
function(velmorin_add_test)
  cmake_parse_arguments(T "ALSO_PT_BR" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    VELMORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORIN_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata"
    VELMORIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  velmorin_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if("unit" IN_LIST T_LABELS)
    add_dependencies(velmorin_unit_tests ${T_NAME})
  endif()
  # Two of CTest's slots each: scripts/test.sh gives CTest about two slots a core, so that these
  # keep the cores busy while the end-to-end and script tests, which mostly wait (one slot each),
  # run beside them.
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} PROCESSORS 2
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${T_ENV}")
  if(T_ALSO_PT_BR)
    add_test(NAME ${T_NAME}_pt_BR COMMAND ${T_NAME} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${T_NAME}_pt_BR PROPERTIES
      LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} PROCESSORS 2
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;LC_ALL=pt_BR.UTF-8;LANG=pt_BR.UTF-8;${T_ENV}")
  endif()
endfunction()
