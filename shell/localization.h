#pragma once

#include <QString>

class QLocale;

namespace varnix {

// The text of a key of the application's localisation table; a key the table
// does not hold shows as the key itself.
QString localized(const char* key);

// Installs the table for the locale's language (Japanese or English, English for
// every other language) on the application. False when no table could be loaded.
bool installLocalization(const QLocale& locale);

}  // namespace varnix
