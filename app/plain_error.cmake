velmorin_app_unit(NAME plain_error SOURCES plain_error.h plain_error.cpp LIBS Qt6::Core)
