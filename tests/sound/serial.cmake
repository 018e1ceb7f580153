# Read by CTest after the discovered tests are defined.
if(sound_library_test_TESTS)
  set_tests_properties(${sound_library_test_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()
