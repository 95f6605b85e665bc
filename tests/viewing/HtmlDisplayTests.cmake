# Tests of the HTML report view on the offscreen platform against the real server (showing,
# printing with the page footer, saved files, annotations on hide). Included from this folder's
# CMakeLists.txt.
pkg_check_modules(GMIME_TEST REQUIRED IMPORTED_TARGET gmime-3.0)
qd_add_test(test_viewing_html_display
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HtmlDisplayTest.cpp
    LIBS qd_viewing_ui qd_lists_ui qd_test_kit_window qd_demo PkgConfig::GMIME_TEST Qt6::Network)
