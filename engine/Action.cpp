// The action base: doing, undoing, the undo store over the undo file, and
// the record of where each kept library edit started writing.
#include "Action.h"

#include "KsImage.h"
#include "UndoFile.h"

#include <algorithm>
#include <new>

void CAction::Do(CKsImage* image, int recordUndo, CUndoFile* undoFile, const void* arg)
{
    if (m_applied || !image)
        return;
    m_image = image;
    m_recordUndo = recordUndo;
    m_undoFile = undoFile;
    m_undoPositions.clear();
    m_failure = 0;
    IKestrel* lib = image->GetLibraryObject();
    if (lib && recordUndo)
        lib->SetUndoStore(this);
    try {
        Apply(arg);
    } catch (const std::bad_alloc&) {
        m_failure = ENOMEM;
    }
    m_applied = 1;
    if (m_failure) {
        // What was done goes back; only what cannot stays applied.
        const int failure = m_failure;
        try {
            Revert();
        } catch (const std::bad_alloc&) {
        }
        m_applied = m_undoPositions.empty() ? 0 : 1;
        m_failure = failure;
    }
    if (lib)
        lib->SetUndoStore(nullptr);
}

int CAction::Undo()
{
    if (!CanUndo() || !m_image)
        return 0;
    m_failure = 0;
    IKestrel* lib = m_image->GetLibraryObject();
    if (lib)
        lib->SetUndoStore(this);
    // Several library edits go back one by one: only once all their bytes
    // are known to read back, so a bad file stops the undo before any of it.
    if (m_undoPositions.size() > 1 && m_undoFile && m_undoPositions.front() >= 0)
        m_failure = m_undoFile->CheckReadable(m_undoPositions.front(), m_undoFile->GetLength());
    if (!m_failure) {
        try {
            Revert();
        } catch (const std::bad_alloc&) {
            m_failure = ENOMEM;
        }
    }
    if (lib)
        lib->SetUndoStore(nullptr);
    if (m_failure)
        return 0;
    m_applied = 0;
    return 1;
}

int CAction::Write(const void* data, int size)
{
    if (!m_undoFile || size < 0)
        return 0;
    try {
        return m_undoFile->Write(data, size) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int CAction::Read(void* data, int size)
{
    if (!m_undoFile || size < 0)
        return 0;
    int64_t n = -1;
    try {
        n = m_undoFile->Read(data, size);
    } catch (const std::bad_alloc&) {
        m_readFailure = ENOMEM;
        return 0;
    }
    if (n == size)
        return 1;
    m_readFailure = n >= 0 ? kIncomplete : m_undoFile->GetReadError() ? m_undoFile->GetReadError() : EIO;
    return 0;
}

void CAction::NoteLibraryFailure()
{
    if (errno == ENOMEM)
        m_failure = ENOMEM;
}

void CAction::PushUndoPosition()
{
    m_undoPositions.push_back(m_undoFile ? m_undoFile->GetPosition() : -1);
}

bool CAction::MakeDib()
{
    if (m_image->CreateDib())
        return true;
    if (m_image->GetLastDibError() == ENOMEM)
        FailForMemory();
    return false;
}

bool CAction::RevertLibraryEdits()
{
    IKestrel* lib = Library();
    bool partly = false; // an edit of this action has gone back
    while (!m_undoPositions.empty()) {
        const int64_t position = m_undoPositions.back();
        const auto undo = [&] {
            if (m_undoFile && position >= 0)
                m_undoFile->Seek(position);
            m_readFailure = 0;
            return !lib || lib->Undo();
        };
        // Half taken back for want of memory: the display bitmap's memory is
        // given up for one more try.
        if (!undo() && !(errno == ENOMEM && partly && m_image && m_image->ReleaseDibMemory() && undo())) {
            // The library keeps that edit as it was; so does this action.
            m_failure = errno == ENOMEM ? ENOMEM : m_readFailure ? m_readFailure : kIncomplete;
            return false;
        }
        m_undoPositions.pop_back();
        partly = true;
    }
    return true;
}

IKestrel* CAction::Library() const
{
    return m_image ? m_image->GetLibraryObject() : nullptr;
}

void CAction::FillRect24(int left, int top, int right, int bottom, QRgb colour)
{
    if (!m_image || !m_image->HasDib())
        return;
    CDib24& dib = m_image->GetDib();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, dib.Width());
    bottom = std::min(bottom, dib.Height());
    const BYTE b = static_cast<BYTE>(qBlue(colour));
    const BYTE g = static_cast<BYTE>(qGreen(colour));
    const BYTE r = static_cast<BYTE>(qRed(colour));
    for (int y = top; y < bottom; ++y) {
        BYTE* p = dib.Row(y) + static_cast<size_t>(left) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}
