// IAction and CAction: one undoable edit of an image.
//
// While an action runs it lends itself to the library as the IUndoStore:
// every library edit writes the coefficients it is about to change through
// it into the undo file, and on undo reads them back in the same order. So
// one action's undo bytes are one contiguous stretch of the undo file, which
// the undo manager positions before Do and Undo.
//
// Every library edit an action makes goes through LibraryEdit, which records
// the file position where that edit's bytes start and keeps the record only
// when the library kept the edit. RevertLibraryEdits takes back exactly the
// kept edits, newest first, each reading from where it started writing; a
// refused edit therefore never makes undo take back an older edit.
//
// A step either happens in full or not at all. When an edit runs out of
// memory (a library edit failing with ENOMEM, an allocation of the action's
// own, a bitmap it cannot get) Do takes back what the action had done and
// leaves it not applied; when an undo cannot read back all of its data, or
// get its memory, Undo leaves the image and the action as they were. Either
// way GetFailure says why.
#pragma once

#include "Kestrel.h"

#include <QRgb>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <vector>

class CKsImage;
class CUndoFile;
class CDib24;

class IAction {
public:
    virtual ~IAction() = default;
    // A new action with the same parameters.
    virtual IAction* Clone() const = 0;
    // Performs the edit on `image` (ignored when already applied). With
    // recordUndo the undo bytes go to `undoFile`. `arg` belongs to the kind.
    // The action is applied afterwards unless it failed and was taken back.
    virtual void Do(CKsImage* image, int recordUndo, CUndoFile* undoFile, const void* arg) = 0;
    // Takes the edit back; 0 when it was not applied with recording, or when
    // it could not be taken back (the action then stays applied).
    virtual int Undo() = 0;
    virtual int CanUndo() const = 0;
    virtual QString GetName() const = 0;
    virtual int IsBitmapEdit() const = 0;
    virtual int IsRegularAction() const = 0;
};

class CAction : public IAction, public IUndoStore {
public:
    void Do(CKsImage* image, int recordUndo, CUndoFile* undoFile, const void* arg) override;
    int Undo() override;
    int CanUndo() const override { return m_applied && m_recordUndo; }
    int IsRegularAction() const override { return m_regular; }

    // IUndoStore, called by the library during Apply and Revert. Never
    // throw; 0 without an undo file, on a failed write or on a short read.
    int Write(const void* data, int size) override;
    int Read(void* data, int size) override;

    int IsApplied() const { return m_applied; }
    // Why the last Do or Undo did not complete: 0 when it did, ENOMEM, the
    // errno of a failed read of the undo file, or kIncomplete.
    int GetFailure() const { return m_failure; }
    // The undo data ended before all of it was read back.
    static constexpr int kIncomplete = -1;
    // How many library edits the last Apply kept.
    int GetLibraryEditCount() const { return static_cast<int>(m_undoPositions.size()); }

protected:
    CAction() = default;
    CAction(const CAction&) = default;
    CAction& operator=(const CAction&) = default;

    virtual void Apply(const void* arg) = 0;
    virtual void Revert() = 0;

    // Runs one library edit (anything returning the library's int result,
    // errno ENOMEM when memory ran out) and keeps its start position when it
    // succeeded. Returns its result; a failure for memory fails the action.
    template <typename Edit>
    int LibraryEdit(Edit&& edit)
    {
        PushUndoPosition();
        const int result = edit();
        if (!result) {
            NoteLibraryFailure();
            m_undoPositions.pop_back();
        }
        return result;
    }
    // Takes back every kept library edit, newest first; false (the action's
    // failure set) when one could not be taken back: it and the ones before
    // it stay.
    bool RevertLibraryEdits();
    // The action fails for want of memory (a bitmap or buffer of its own).
    void FailForMemory() { m_failure = ENOMEM; }
    void PushUndoPosition();
    // Builds the image's display bitmap for a pixel edit; false when it
    // cannot, failing the action when memory ran out.
    bool MakeDib();

    IKestrel* Library() const;

    // Fills x in [left, right), y in [top, bottom) of the image's display
    // bitmap with `colour`, clipped to the bitmap; nothing without a bitmap.
    void FillRect24(int left, int top, int right, int bottom, QRgb colour);

    CKsImage* m_image = nullptr;
    CUndoFile* m_undoFile = nullptr;
    int m_regular = 1;
    int m_recordUndo = 0;
    int m_applied = 0;
    int m_failure = 0;
    // Start positions of the kept library edits (-1 without an undo file).
    std::vector<int64_t> m_undoPositions;

private:
    // Notes errno after a library edit returned 0.
    void NoteLibraryFailure();
    // The failure of a store read, for the undo that needed it.
    int m_readFailure = 0;
};
