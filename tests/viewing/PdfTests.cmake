# Tests of the PDF report view: the dressing rules without a display (documents checked with
# poppler), and the view itself on the offscreen platform against the real server.
# Included from this folder's CMakeLists.txt.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
qd_add_test(test_viewing_pdf_dressing
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PdfDressingTest.cpp
    LIBS qd_viewing qd_demo Qt6::Gui)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets PrintSupport Pdf)
qd_add_test(test_viewing_pdf_view
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PdfViewTest.cpp
    LIBS qd_viewing_ui qd_test_kit_window qd_demo Qt6::Network Qt6::PrintSupport Qt6::Pdf)
