#include "CraylistsSchema.h"

namespace librarian::lists::schema {

const char* const kCreatePlaylistTable = "CREATE TABLE Playlist ( \n"
                                         "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
                                         "\ttitle TEXT, \n"
                                         "\tparentListId INTEGER, \n"
                                         "\tisPersisted BOOLEAN, \n"
                                         "\tnextListId INTEGER, \n"
                                         "\tlastEditTime DATETIME, \n"
                                         "\tisExplicitlyExported BOOLEAN, \n"
                                         "\tCONSTRAINT C_NAME_UNIQUE_FOR_PARENT UNIQUE (title, parentListId), \n"
                                         "\tCONSTRAINT C_NEXT_LIST_ID_UNIQUE_FOR_PARENT UNIQUE (parentListId, nextListId) \n"
                                         ")";

const char* const kCreatePlaylistEntityTable
    = "CREATE TABLE PlaylistEntity ( \n"
      "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
      "\tlistId INTEGER, \n"
      "\ttrackId INTEGER, \n"
      "\tdatabaseUuid TEXT, \n"
      "\tnextEntityId INTEGER, \n"
      "\tmembershipReference INTEGER, \n"
      "\tCONSTRAINT C_NAME_UNIQUE_FOR_LIST UNIQUE (listId, databaseUuid, trackId), \n"
      "\tFOREIGN KEY (listId) REFERENCES Playlist (id) ON DELETE CASCADE \n"
      ")";

// The common table expression is spelt "Heirarchy" in every database file.
const char* const kCreatePlaylistPathView
    = "CREATE VIEW PlaylistPath AS \n"
      "WITH RECURSIVE Heirarchy AS \n"
      "( \n"
      "\tSELECT id AS child, parentListId AS parent, title AS name, 1 AS depth FROM Playlist \n"
      "\tUNION ALL \n"
      "\tSELECT child, parentListId AS parent, title AS name, h.depth + 1 AS depth FROM Playlist c \n"
      "\tJOIN Heirarchy h ON h.parent = c.id \n"
      "\tORDER BY depth DESC \n"
      "), \n"
      "OrderedList AS \n"
      "( \n"
      "\tSELECT id , nextListId, 1 AS position \n"
      "\tFROM Playlist \n"
      "\tWHERE nextListId = 0 \n"
      "\tUNION ALL \n"
      "\tSELECT c.id , c.nextListId , l.position + 1 \n"
      "\tFROM Playlist c \n"
      "\tINNER JOIN OrderedList l \n"
      "\tON c.nextListId = l.id \n"
      "), \n"
      "NameConcat AS \n"
      "( \n"
      "\tSELECT \n"
      "\t\tchild AS id, \n"
      "\t\tGROUP_CONCAT(name ,';') || ';' AS path \n"
      "\tFROM \n"
      "\t( \n"
      "\t\tSELECT child, name \n"
      "\t\tFROM Heirarchy \n"
      "\t\tORDER BY depth DESC \n"
      "\t) \n"
      "\tGROUP BY child \n"
      ") \n"
      "SELECT \n"
      "\tid, \n"
      "\tpath, \n"
      "\tROW_NUMBER() OVER \n"
      "\t( \n"
      "\t\tORDER BY \n"
      "\t\t(SELECT COUNT(*) FROM (SELECT * FROM Heirarchy WHERE child = id) ) DESC, \n"
      "\t\t(SELECT position FROM OrderedList ol WHERE ol.id = c.id) ASC \n"
      "\t) AS position \n"
      "FROM Playlist c \n"
      "LEFT JOIN NameConcat g USING (id) \n";

const char* const kCreatePlaylistAllParentView = "CREATE VIEW PlaylistAllParent AS \n"
                                                 "WITH FindAllParent AS ( \n"
                                                 "\tSELECT id, parentListId FROM Playlist \n"
                                                 "\tUNION ALL \n"
                                                 "\tSELECT recursiveCTE.id, Plist.parentListId FROM Playlist Plist \n"
                                                 "\tINNER JOIN FindAllParent recursiveCTE \n"
                                                 "\tON recursiveCTE.parentListId = Plist.id \n"
                                                 ") \n"
                                                 "SELECT * FROM FindAllParent";

const char* const kCreatePlaylistAllChildrenView = "CREATE VIEW PlaylistAllChildren AS \n"
                                                   "WITH FindAllChild AS ( \n"
                                                   "SELECT id, id as childListId FROM Playlist \n"
                                                   "UNION ALL \n"
                                                   "SELECT recursiveCTE.id, Plist.id FROM Playlist Plist \n"
                                                   "INNER JOIN FindAllChild recursiveCTE \n"
                                                   "ON recursiveCTE.childListId = Plist.parentListId \n"
                                                   ") \n"
                                                   "SELECT * FROM FindAllChild WHERE id <> childListId";

const char* const kPlaylistTriggers[6] = {
    "CREATE TRIGGER trigger_before_insert_List \n"
    "BEFORE INSERT ON Playlist \n"
    "FOR EACH ROW BEGIN \n"
    "\tUPDATE Playlist SET \n"
    "\t\tnextListId = -(1 + nextListId) \n"
    "\tWHERE nextListId = NEW.nextListId \n"
    "\tAND parentListId = NEW.parentListId; \n"
    "END",
    "CREATE TRIGGER trigger_after_insert_List \n"
    "AFTER INSERT ON Playlist \n"
    "FOR EACH ROW BEGIN \n"
    "\tUPDATE Playlist SET \n"
    "\t\tnextListId = NEW.id \n"
    "\tWHERE nextListId = -(1 + NEW.nextListId) \n"
    "\tAND parentListId = NEW.parentListId; \n"
    "END",
    // Each deleted child fires this again: deleting a list deletes its subtree (recursive triggers
    // are on in the library's SQLite build).
    "CREATE TRIGGER trigger_after_delete_List \n"
    "AFTER DELETE ON Playlist \n"
    "FOR EACH ROW BEGIN \n"
    "\tUPDATE Playlist SET \n"
    "\t\tnextListId = OLD.nextListId \n"
    "\tWHERE nextListId = OLD.id; \n"
    "\tDELETE FROM Playlist \n"
    "\tWHERE parentListId = OLD.id; \n"
    "END",
    "CREATE TRIGGER trigger_after_update_isPersistParent \n"
    "AFTER UPDATE ON Playlist \n"
    "\tWHEN (old.isPersisted = 0 \n"
    "\tAND new.isPersisted = 1) \n"
    "\tOR (old.parentListId != new.parentListId \n"
    "\tAND new.isPersisted = 1) \n"
    "BEGIN \n"
    "\tUPDATE Playlist SET \n"
    "\t\tisPersisted = 1 \n"
    "\tWHERE id IN (SELECT parentListId FROM PlaylistAllParent WHERE id=new.id); \n"
    "END;",
    "CREATE TRIGGER trigger_after_update_isPersistChild \n"
    "AFTER UPDATE ON Playlist \n"
    "\tWHEN old.isPersisted = 1 \n"
    "\tAND new.isPersisted = 0 \n"
    "BEGIN \n"
    "\tUPDATE Playlist SET \n"
    "\t\tisPersisted = 0 \n"
    "\tWHERE id IN (SELECT childListId FROM PlaylistAllChildren WHERE id=new.id); \n"
    "END;",
    "CREATE TRIGGER trigger_after_insert_isPersist \n"
    "AFTER INSERT ON Playlist \n"
    "\tWHEN new.isPersisted = 1 \n"
    "BEGIN \n"
    "\tUPDATE Playlist SET \n"
    "\t\tisPersisted = 1 \n"
    "\tWHERE id IN (SELECT parentListId FROM PlaylistAllParent WHERE id=new.id); \n"
    "END;",
};

// Rows with a trackId of 0 or below are being deleted together with their whole list: they are
// not relinked.
const char* const kCreatePlaylistEntityDeleteTrigger = "CREATE TRIGGER trigger_before_delete_PlaylistEntity \n"
                                                       "BEFORE DELETE ON PlaylistEntity \n"
                                                       "WHEN OLD.trackId > 0 \n"
                                                       "BEGIN \n"
                                                       "\tUPDATE PlaylistEntity SET \n"
                                                       "\t\tnextEntityId = OLD.nextEntityId \n"
                                                       "\tWHERE nextEntityId = OLD.id \n"
                                                       "\tAND listId = OLD.listId; \n"
                                                       "END";

const char* const kCreateHistorylistTable
    = "CREATE TABLE Historylist ( \n"
      "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
      "\tsessionId TEXT, \n"
      "\ttitle TEXT, \n"
      "\tstartTime DATETIME, \n"
      "\ttimezone TEXT, \n"
      "\toriginDriveName TEXT, \n"
      "\toriginDatabaseUuid TEXT, \n"
      "\toriginListId INTEGER, \n"
      "\tisDeleted BOOLEAN, \n"
      "\teditTime DATETIME, \n"
      "\tCONSTRAINT C_UNIQUE_ORIGIN_UUID_AND_LIST_ID UNIQUE (originDatabaseUuid, originListId) \n"
      ")";

// Fires when a title changes from one text to another or from NULL to a text.
const char* const kCreateHistorylistTrigger
    = "CREATE TRIGGER trigger_after_update_Historylist \n"
      "AFTER UPDATE ON Historylist \n"
      "\tWHEN COALESCE(NEW.title != OLD.title, OLD.title IS NULL AND NEW.title IS NOT NULL) \n"
      "BEGIN \n"
      "\tUPDATE Historylist SET \n"
      "\t\teditTime = strftime('%s','now') \n"
      "\tWHERE id = NEW.id; \n"
      "END";

const char* const kCreateHistorylistEntityTable
    = "CREATE TABLE HistorylistEntity ( \n"
      "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
      "\tlistId INTEGER, \n"
      "\ttrackId INTEGER, \n"
      "\tstartTime DATETIME, \n"
      "\tFOREIGN KEY (listId) REFERENCES Historylist (id) ON DELETE CASCADE, \n"
      "\tFOREIGN KEY (trackId) REFERENCES Track (id) ON DELETE CASCADE \n"
      ")";
const char* const kCreateHistorylistEntityListIdIndex
    = "CREATE INDEX index_HistorylistEntity_listId ON HistorylistEntity (listId)";
const char* const kCreateHistorylistEntityTrackIdIndex
    = "CREATE INDEX index_HistorylistEntity_trackId ON HistorylistEntity (trackId)";

const char* const kCreatePreparelistEntityTable = "CREATE TABLE PreparelistEntity ( \n"
                                                  "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
                                                  "\ttrackId INTEGER, \n"
                                                  "\ttrackNumber INTEGER, \n"
                                                  "\tFOREIGN KEY (trackId) REFERENCES Track (id) ON DELETE CASCADE \n"
                                                  ")";
const char* const kCreatePreparelistEntityIndex
    = "CREATE INDEX index_PreparelistEntity_trackId ON PreparelistEntity (trackId)";

} // namespace librarian::lists::schema
