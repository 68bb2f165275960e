# End-to-end flows: the real program on a virtual display with a private session bus.
file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/*_test.sh)
foreach(script ${E2E_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e_${name} COMMAND bash ${script})
  set_tests_properties(e2e_${name} PROPERTIES
    ENVIRONMENT "DUSTWREN=$<TARGET_FILE:dustwren>"
    TIMEOUT 180 LABELS e2e)
endforeach()
