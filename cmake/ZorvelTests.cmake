# zorvel_add_tests(<target> <sources...> LIBS <libs...>): one GoogleTest executable, discovered by ctest.
function(zorvel_add_tests cible)
  if(NOT ZORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${cible} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${cible} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  if(ZORVEL_TESTS_GROUPES)
    # One translation unit for the whole target: the test framework's and the JSON library's
    # templates are then compiled once for it instead of once per file.
    set_target_properties(${cible} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  gtest_discover_tests(${cible} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endfunction()

# zorvel_add_fuzz(<target> <sources...> LIBS <libs...> [DEFINITIONS <definitions...>]): one libFuzzer
# target, built only with ZORVEL_FUZZ (scripts/fuzz configures a clang build with it).
function(zorvel_add_fuzz cible)
  if(NOT ZORVEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINITIONS" ${ARGN})
  add_executable(${cible} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${cible} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${cible} PRIVATE ${ARG_DEFINITIONS})
  target_link_options(${cible} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${cible} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
