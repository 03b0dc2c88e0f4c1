/*
 * Keeps the interface language in one atomic integer; bilingual reads it at each call, so a string
 * built earlier keeps the language it was built in.
 */
#include "model/bilingual.h"

#include <atomic>

namespace kr {

namespace {
std::atomic<int> currentLanguage{English};
}

int language()
{
    return currentLanguage.load(std::memory_order_relaxed);
}

void setLanguage(int lang)
{
    currentLanguage.store(lang, std::memory_order_relaxed);
}

QString languageCode(int lang)
{
    return lang == Japanese ? QStringLiteral("ja") : QStringLiteral("en");
}

int languageFromCode(const QString &code)
{
    // Any code other than ja counts as English.
    return code == QLatin1String("ja") ? Japanese : English;
}

QString bilingual(const char *english, const char *japanese)
{
    return QString::fromUtf8(language() == Japanese ? japanese : english);
}

} // namespace kr
