// The undo history of one image and its temporary file.
#include "UndoMan.h"

#include "Action.h"
#include "KsImage.h"
#include "MessageBoxes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// TMPDIR, or /tmp when it is unset or empty (as everywhere else).
QString TempFolder()
{
    const QByteArray dir = qgetenv("TMPDIR");
    return dir.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(dir);
}

} // namespace

int64_t CUndoMan::FileEnd() const
{
    const int64_t length = m_file.GetLength();
    return length >= 0 ? length : m_file.GetPosition();
}

CUndoMan::CUndoMan(CKsImage* owner) : CUndoMan(owner, TempFolder()) {}

CUndoMan::CUndoMan(CKsImage* owner, const QString& folder) : m_owner(owner)
{
    // Failure leaves the manager without a file; the owner decides what that
    // means (the start-up image ends the program, a batch image fails).
    m_file.Create(folder);
}

CUndoMan::CUndoMan(CKsImage* owner, InMemory) : m_owner(owner)
{
    m_file.CreateInMemory();
}

CUndoMan::~CUndoMan()
{
    ClearHistory();
    m_file.CloseAndRemove();
}

bool CUndoMan::AddAction(IAction* action, const void* arg)
{
    if (!action)
        return false;
    if (!m_owner || !m_owner->IsLoaded() || !m_file.IsOpen()) {
        delete action;
        return false;
    }
    // Room for the step in the history is had before anything changes, so a
    // done step is never lost for want of it (redo needs none).
    try {
        m_actions.reserve(m_actions.size() + 1);
        m_stepEnds.reserve(m_actions.size() + 1);
    } catch (const std::bad_alloc&) {
        TellFailure(action, Step::Do, ENOMEM, false);
        delete action;
        return false;
    }
    const int64_t end = StepStart(m_current + 1);
    m_file.SetLength(end);
    m_file.Seek(end);

    action->Do(m_owner, 1, &m_file, arg);
    if (!KeepStep(action, end, Step::Do)) {
        delete action;
        return false;
    }

    // Only a kept step replaces the redo tail.
    while (CanRedo()) {
        delete m_actions.back();
        m_actions.pop_back();
    }
    if (m_current < m_saved)
        m_saved = -2;
    m_actions.push_back(action);
    m_stepEnds.push_back(FileEnd());
    ++m_current;
    m_owner->RefreshView();
    return true;
}

bool CUndoMan::BitmapFits()
{
    return !m_owner || !m_owner->GetView() || m_owner->PrepareDib();
}

bool CUndoMan::KeepStep(IAction* action, int64_t start, Step step)
{
    const auto* done = dynamic_cast<const CAction*>(action);
    const bool applied = !done || done->IsApplied();
    int error = done ? done->GetFailure() : 0;
    bool write = false;
    if (applied && error) {
        // Failed, and what it did could not be taken back: the image has it.
        TellFailure(action, step, error, false);
        return true;
    }
    // An in-memory store is the caller's to check (IsStoreIntact).
    if (!error && !m_file.IsInMemory() && !m_file.Flush()) {
        error = m_file.GetWriteError() ? m_file.GetWriteError() : EIO;
        write = true;
    }
    if (!error && !BitmapFits())
        error = ENOMEM;
    if (!error)
        return true;
    // Bytes the file refused are still held in memory, so the step is taken
    // back exactly and then cut away.
    if (applied && !action->Undo()) {
        TellFailure(action, step, error, write);
        return true;
    }
    m_file.SetLength(start);
    m_file.Seek(start);
    BitmapFits();
    if (m_owner)
        m_owner->RefreshView();
    TellFailure(action, step, error, write);
    return false;
}

QString CUndoMan::NoRoomText(const QString& folder)
{
    return QStringLiteral("There is not enough room for the undo data in %1.").arg(folder);
}

void CUndoMan::TellFailure(const IAction* action, Step step, int error, bool write) const
{
    // Building the message needs memory too: without it the user is not told.
    try {
        const QString folder = QFileInfo(m_file.GetFilePath()).absolutePath();
        const QString cause = error == CAction::kIncomplete ? QStringLiteral("Part of the undo data is missing")
                                                           : QString::fromLocal8Bit(std::strerror(error));
        QString text;
        if (write && (error == ENOSPC || error == EDQUOT || error == EFBIG)) {
            text = NoRoomText(folder);
        } else if (error == ENOMEM) {
            const char* verb = step == Step::Do ? "do" : step == Step::Undo ? "undo" : "redo";
            text = NoMemoryText(QStringLiteral("%1 \"%2\"").arg(QLatin1String(verb), action->GetName()));
        } else if (step == Step::Undo) {
            text = QStringLiteral("The change could not be undone: %1.").arg(cause);
        } else if (step == Step::Redo) {
            text = QStringLiteral("The change could not be redone: %1.").arg(cause);
        } else if (write) {
            text = QStringLiteral("The undo data could not be written to %1: %2.").arg(folder, cause);
        } else {
            text = QStringLiteral("The change could not be made: %1.").arg(cause);
        }
        MessageBoxes().ShowMessage(text);
    } catch (...) {
    }
}

bool CUndoMan::ReserveStep(int64_t bytes)
{
    // The next step is written from the end of the current one.
    const int64_t end = StepStart(m_current + 1);
    return m_file.IsOpen() && m_file.Seek(end) && m_file.Reserve(bytes);
}

void CUndoMan::Undo()
{
    if (!CanUndo())
        return;
    const int64_t start = StepStart(m_current);
    m_file.Seek(start);
    IAction* action = m_actions[static_cast<size_t>(m_current)];
    if (!action->Undo()) {
        const auto* a = dynamic_cast<const CAction*>(action);
        TellFailure(action, Step::Undo, a && a->GetFailure() ? a->GetFailure() : CAction::kIncomplete, false);
        return;
    }
    --m_current;
    m_file.SetLength(start);
    m_stepEnds.pop_back();
    if (!BitmapFits()) {
        // The view could not show the image as it was: the step is done
        // again, and stays undone only when that fails too.
        m_file.Seek(start);
        action->Do(m_owner, 1, &m_file, nullptr);
        const auto* a = dynamic_cast<const CAction*>(action);
        if ((!a || (a->IsApplied() && !a->GetFailure())) && (m_file.IsInMemory() || m_file.Flush())) {
            ++m_current;
            m_stepEnds.push_back(FileEnd());
        } else if ((!a || a->IsApplied()) && action->Undo()) {
            m_file.SetLength(start);
        }
        TellFailure(action, Step::Undo, ENOMEM, false);
    }
    if (m_owner)
        m_owner->RefreshView();
}

void CUndoMan::Redo()
{
    if (!CanRedo())
        return;
    const int64_t start = StepStart(m_current + 1);
    m_file.SetLength(start);
    m_file.Seek(start);
    IAction* action = m_actions[static_cast<size_t>(m_current + 1)];
    action->Do(m_owner, 1, &m_file, nullptr);
    if (!KeepStep(action, start, Step::Redo))
        return;
    ++m_current;
    m_stepEnds.push_back(FileEnd());
    if (m_owner)
        m_owner->RefreshView();
}

void CUndoMan::ClearHistory()
{
    for (IAction* action : m_actions)
        delete action;
    m_actions.clear();
    m_stepEnds.clear();
    m_current = -1;
    m_saved = -1;
    m_file.SetLength(0);
    m_file.Seek(0);
}
