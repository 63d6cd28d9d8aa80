#pragma once

// Resource identifiers of the program (runner.rc).

// The program's icon: icon group 101.
#define IDI_APP_ICON 101
