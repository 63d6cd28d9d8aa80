velmorin_app_unit(NAME brand SOURCES brand.h brand.cpp LIBS velmorin_toolkit)
