# End-to-end flows: the real program on a virtual display with a private session bus.
file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/*_test.sh)
foreach(script ${E2E_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e_${name} COMMAND bash ${script})
  set_tests_properties(e2e_${name} PROPERTIES
    # Under the sanitizers the program's own leaks fail the run; fontconfig's caches do not.
    ENVIRONMENT "DUSTWREN=$<TARGET_FILE:dustwren>;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp"
    TIMEOUT 180 LABELS e2e)
endforeach()
