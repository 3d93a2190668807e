/*
 * Implements the engine's message-box interface with Qt dialogs, or with lines on standard error
 * when no box may be shown. Every method first asks Shown(): when it is false, the text is printed
 * and a fixed answer comes back, such as Cancel, Skip, No, false or Abort. Otherwise a modal box
 * owned by Owner() runs its own event loop. A termination signal ends that loop, so the box
 * returns as if it were closed without a button, which gives the same answer as Esc.
 * ReportProgress looks only at the environment flag, never at signals.
 */
#include "WidgetMessageBoxes.h"

#include "BatchConfirm.h"
#include "FileSaveErrorDlg.h"
#include "MainFrame.h"
#include "PixmendApp.h"
#include "ProgressBarDlg.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cstdio>

namespace {

// Caption of the boxes whose callers pass none.
const QString kCaption = QStringLiteral("Pixmend");

void PrintLine(const QString& text)
{
    // Converted to the locale's encoding, then flushed at once: the process may end by the
    // re-raised signal, which flushes no stdio buffers.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The window a box belongs to: the active one, else the main window (a run's
// progress window that just closed leaves none active).
QWidget* Owner()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // With no application object the box gets no owner and opens as a window of its own.
    const CPixmendApp* app = CPixmendApp::Instance();
    return app ? app->GetMainFrame() : nullptr;
}

} // namespace

// Read once: an unset or empty variable means interactive, so changing it after construction has
// no effect.
CWidgetMessageBoxes::CWidgetMessageBoxes()
    : m_bInteractive(qEnvironmentVariableIsEmpty("PIXMEND_NONINTERACTIVE"))
{
}

bool CWidgetMessageBoxes::Shown() const
{
    // The signal is asked on each call, so every box requested after a signal prints its text
    // instead.
    return m_bInteractive && CTerminationSignals::Received() == 0;
}

void CWidgetMessageBoxes::ShowMessage(const QString& text)
{
    if (!Shown()) {
        PrintLine(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, kCaption, text, QMessageBox::Ok, Owner());
    box.exec();
}

void CWidgetMessageBoxes::ShowWarning(const QString& text, const QString& caption)
{
    if (!Shown()) {
        PrintLine(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, Owner());
    box.exec();
}

IMessageBoxes::BatchChoice CWidgetMessageBoxes::AskBatchConfirm(const QString& macroName, int count,
                                                                bool currentOnly)
{
    if (!Shown()) {
        PrintLine(CBatchConfirm::Text(count, macroName));
        // A refused confirmation starts no run.
        return BatchChoice::Cancel;
    }
    CBatchConfirm dlg(Owner(), macroName, count, currentOnly);
    // Any other result, including closing the dialog, cancels.
    switch (dlg.DoModal()) {
    case CBatchConfirm::IDC_ALL_SELECTED:
        return BatchChoice::AllSelected;
    case CBatchConfirm::IDC_CURRENT_ONLY:
        return BatchChoice::CurrentOnly;
    default:
        return BatchChoice::Cancel;
    }
}

IMessageBoxes::FailureChoice CWidgetMessageBoxes::AskRunFailure(const QString& text)
{
    if (!Shown()) {
        PrintLine(text);
        // Skipping lets an unattended run go on with the next entry.
        return FailureChoice::Skip;
    }
    QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::NoButton, Owner());
    // Both skip buttons share AcceptRole, so the answer comes from clickedButton() rather than
    // from exec()'s return value.
    QPushButton* skip = box.addButton(QStringLiteral("Skip"), QMessageBox::AcceptRole);
    QPushButton* skipAll = box.addButton(QStringLiteral("Skip All"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(skip);
    box.exec();
    // Esc and the window's close button stop the run, as Cancel does.
    return box.clickedButton() == skip ? FailureChoice::Skip
        : box.clickedButton() == skipAll ? FailureChoice::SkipAll
                                         : FailureChoice::Cancel;
}

bool CWidgetMessageBoxes::AskQuestion(const QString& text)
{
    if (!Shown()) {
        PrintLine(text);
        return false;
    }
    QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                    Owner());
    return box.exec() == QMessageBox::Yes;
}

IMessageBoxes::Answer CWidgetMessageBoxes::AskYesNoCancel(const QString& text, const QString& caption)
{
    if (!Shown()) {
        PrintLine(text);
        return Answer::No;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    Owner());
    // Esc and the close button count as Cancel here, through the default case.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool CWidgetMessageBoxes::AskYesNo(const QString& text, const QString& caption, bool warning)
{
    if (!Shown()) {
        PrintLine(text);
        return false;
    }
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No, Owner());
    // A warning defaults to No, so pressing Enter does not confirm a risky step.
    box.setDefaultButton(warning ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool CWidgetMessageBoxes::AskOkCancel(const QString& text)
{
    if (!Shown()) {
        PrintLine(text);
        return false;
    }
    QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    Owner());
    return box.exec() == QMessageBox::Ok;
}

IMessageBoxes::SaveErrorChoice CWidgetMessageBoxes::AskSaveError(const QString& path, const QString& cause)
{
    if (!Shown()) {
        PrintLine(CFileSaveErrorDlg::MessageFor(path, cause));
        // Without a dialog nothing can be retried, so the save stops.
        return SaveErrorChoice::Abort;
    }
    CFileSaveErrorDlg dlg(Owner());
    // The dialog's result is read only after the signal check below.
    const int choice = dlg.DoModal(path, cause);
    // A signal to end closed the dialog: no further try.
    if (CTerminationSignals::Received())
        return SaveErrorChoice::Abort;
    switch (choice) {
    case CFileSaveErrorDlg::IDC_SKIP:
        return SaveErrorChoice::Skip;
    case CFileSaveErrorDlg::IDC_ABORT:
        return SaveErrorChoice::Abort;
    default: // Retry, and Esc too: another try
        return SaveErrorChoice::Retry;
    }
}

std::unique_ptr<IProgressWindow> CWidgetMessageBoxes::CreateProgressWindow()
{
    // The silent window also holds once a signal has arrived.
    if (!Shown())
        return CreateSilentProgressWindow();
    CPixmendApp* app = CPixmendApp::Instance();
    // Its parent is the main frame rather than Owner(), so a box that is active at the moment does
    // not own it.
    return CreateProgressBarWindow(app ? app->GetMainFrame() : nullptr);
}

// The percentage is ignored. When interactive, pending events other than keyboard and mouse input
// are handled, so windows repaint while clicks and keys wait.
bool CWidgetMessageBoxes::ReportProgress(int)
{
    // Other long work keeps the window painted and is never cancelled.
    if (m_bInteractive)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

void CWidgetMessageBoxes::ShowError(const QString& text)
{
    if (!Shown()) {
        PrintLine(text);
        return;
    }
    // Same fallback as ShowMessage, shown with the Critical icon.
    QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, Owner());
    box.exec();
}
