// Held keys: one rule for every window of the program. A key's repeats act
// only in the window where it was pressed, and only where a repeat means
// something: typing in a text field (Return a line per repeat only in a
// multi-line one) and the commands of the main window and its panes. On a
// button, and anywhere else in a dialog or message box, they are dropped; a
// box that opens while a key is held gets nothing from it until the key is
// let go and pressed again. Otherwise a held Return, Space or a button's
// letter would answer each question that follows, one per repeat.
#pragma once

class QWidget;

// Installs the rule on the application object; later calls do nothing.
void InstallHeldKeyRule();

// `widget` takes typed text: an editable line, spin box, text box or combo box.
bool TakesTyping(const QWidget* widget);
