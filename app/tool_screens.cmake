velmorin_app_unit(NAME tool_screens
  SOURCES merge_pdfs_page.h merge_pdfs_page.cpp split_pdf_page.h split_pdf_page.cpp
          compress_pdf_page.h compress_pdf_page.cpp
  LIBS velmorin_toolkit app_pdf_tools velmorin_package_file_dialogs velmorin_package_sharing QCoro6::Core)
