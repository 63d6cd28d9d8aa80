/*
 * Marks symbols as exported when building the toolkit, and imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VELMORIN_TOOLKIT_BUILD)
#define VELMORIN_TOOLKIT_EXPORT Q_DECL_EXPORT
#else
#define VELMORIN_TOOLKIT_EXPORT Q_DECL_IMPORT
#endif
