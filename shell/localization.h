#pragma once

#include <QString>

class QLocale;

namespace varnix {

// The text of a key of the application's localisation table; a key the table
// does not hold shows as the key itself.
QString localized(const char* key);

// Installs the tables for the locale's language (Japanese or English, English for
// every other language) on the application: every "<area>_<language>" table of
// the resources, and Qt's own table of the language where the system has it
// (qtbase_<language>.qm; Qt's texts stay English without it). False when none of
// the application's tables could be loaded.
bool installLocalization(const QLocale& locale);

// Removes the installed tables: every text shows as its key again.
void removeLocalization();

}  // namespace varnix
