# The translation engine is read from worker threads while the interface thread switches it.
set_tests_properties(i18n_test PROPERTIES LABELS "unit;threaded")

# The generator refuses broken catalogues (missing key, empty value, placeholder mismatch,
# duplicate key, ...) and accepts a sound set.
add_test(NAME i18n_generator_refuses_broken_catalogues
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gen_i18n_check.py
                 ${CMAKE_SOURCE_DIR}/scripts/gen_i18n.py ${CMAKE_SOURCE_DIR}/po/dustwren.pot
                 ${CMAKE_CURRENT_BINARY_DIR}/gen_i18n_check)
set_tests_properties(i18n_generator_refuses_broken_catalogues PROPERTIES LABELS "unit;i18n")

# The shipped catalogue is complete: every language has every key. Without --partial, so a
# build made with DUSTWREN_I18N_PARTIAL still learns what is missing.
add_test(NAME i18n_catalogue_complete
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/gen_i18n.py
                 --pot ${CMAKE_SOURCE_DIR}/po/dustwren.pot --po-dir ${CMAKE_SOURCE_DIR}/po
                 --out ${CMAKE_CURRENT_BINARY_DIR}/i18n_catalogue_complete/i18n_data.cpp)
set_tests_properties(i18n_catalogue_complete PROPERTIES LABELS "unit;i18n")
set_tests_properties(i18n_catalog_test PROPERTIES LABELS "unit;i18n")
# Pango's font map holds fontconfig's caches for the life of the process.
set_tests_properties(i18n_catalog_test PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
# Every language's labels laid out at the window's minimum size; Pango's font map holds
# fontconfig's caches for the life of the process.
set_tests_properties(i18n_layout_test PROPERTIES LABELS "unit;i18n" ENVIRONMENT
                     "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
