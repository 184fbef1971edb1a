# Replays the committed fuzz corpus with the ordinary compiler, as part of
# the normal test run. Included from tests/CMakeLists.txt.
set(lendra_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(target fuzz_date fuzz_int16 fuzz_search fuzz_csv)
  add_executable(replay_${target} ${lendra_fuzz_dir}/${target}.cpp ${lendra_fuzz_dir}/replay_main.cpp)
  target_link_libraries(replay_${target} PRIVATE lendra_library)
  lendra_warnings(replay_${target})
  add_test(NAME replay_${target} COMMAND replay_${target} ${lendra_fuzz_dir}/corpus/${target})
  set_tests_properties(replay_${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endforeach()
