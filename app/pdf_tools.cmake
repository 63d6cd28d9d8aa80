velmorin_app_unit(NAME pdf_tools SOURCES pdf_tools.h pdf_tools.cpp LIBS velmorin_pdf Qt6::Core Qt6::Concurrent QCoro6::Core)
