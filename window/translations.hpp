// The interface's language: English in the sources, Japanese (and the English plural forms)
// from the translations embedded in the program, chosen by the locale.
#pragma once

#include <QLocale>
#include <QString>

#include "input/keys.hpp"

namespace tormel {

// Installs the program's translation for `locale` and Qt's own (the text boxes' edit menu),
// replacing any installed by an earlier call. Returns whether the program has a translation
// for the language; where it has none the interface stays English.
bool install_translations(const QLocale& locale = QLocale());

// What assistive technology reads out for a key, in the interface's language. The key table
// stays free of the toolkit, so its English names are matched here against the translatable
// patterns they are written from.
[[nodiscard]] QString key_accessible_name(const Key& key);

// Whether key_accessible_name() knows a pattern for the key; the tests check every key.
[[nodiscard]] bool key_accessible_name_is_translatable(const Key& key);

}  // namespace tormel
