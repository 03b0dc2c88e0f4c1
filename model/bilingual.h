#pragma once

#include <QString>

namespace kr {

// The interface language, process-wide. Changes only between window rebuilds.
enum Language : int { English = 0, Japanese = 1 };

int language();
void setLanguage(int language);
QString languageCode(int language);
int languageFromCode(const QString &code);

// Every user-visible text is written at its place of use as an English/Japanese pair.
QString bilingual(const char *english, const char *japanese);

} // namespace kr
