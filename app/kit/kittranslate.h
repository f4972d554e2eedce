// Texts set from code that follow a language change: a form's retranslateUi only knows its own
// texts, so a text a window sets later keeps its source and context on the widget.
#pragma once

class QObject;

// setTranslatedText sets the object's "text" to the translation of source in context and keeps
// both on the object; retranslateText sets the text again in the current language (nothing when
// none was kept); clearTranslatedText empties the text and forgets it. source is a literal marked
// for lupdate with QT_TRANSLATE_NOOP(context, source).
void setTranslatedText(QObject* object, const char* context, const char* source);
void retranslateText(QObject* object);
void clearTranslatedText(QObject* object);
