#pragma once
// A record store of its own for a notes test (an SQLite file in the test's home), with the
// notes over it, and small helpers to make notes.

#include "Notes/NoteStore.h"
#include "Platform/Database.h"
#include "Platform/RecordStore.h"
#include "Store/Meeting.h"
#include "Store/ModelContainer.h"

#include "TestSupport.h"

#include <QDir>
#include <memory>

struct NotesTestWorld {
    std::unique_ptr<Database> db;
    std::unique_ptr<RecordStore> context;
    std::unique_ptr<NoteStore> store;

    NotesTestWorld()
    {
        auto opened = ModelContainer::openStoreFile(QDir(TestSupport::homeFolder()).filePath("notes-test.store"));
        EXPECT_TRUE(opened.has_value());
        db = std::move(*opened);
        context = std::make_unique<RecordStore>(*db);
        store = std::make_unique<NoteStore>(*context);
    }

    /// Inserts `note` and returns its persistent id.
    qint64 add(Meeting note)
    {
        const std::optional<qint64> id = store->insert(std::move(note));
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }
    Meeting read(qint64 id) const { return store->note(id).value_or(Meeting{}); }

    /// A note titled `title`, made at `minutesAgo` before a fixed moment.
    static Meeting note(const QString& title, int minutesAgo = 0)
    {
        Meeting m = Meeting::make(title, std::nullopt, nullptr, 0);
        m.createdAt = QDateTime(QDate(2025, 1, 5), QTime(15, 4), Qt::LocalTime).addSecs(-60 * minutesAgo);
        return m;
    }
};
