// Reads the five option tables into the options of the session state and writes them back.
#pragma once

class Static;
namespace db {
class Connection;
}

// Reads OptionsModel, CopyTrade, OptionsOwn, Connector and Email in this order, each in a
// session of its own on the main connection. The last row of a table wins; a table without
// rows gives its options their defaults. Raises db::Error.
void ReadOptions(db::Connection& connection, Static& state);

// Rewrites the five tables in the same order, each by a delete of all rows and one insert in
// one transaction, so that a failed insert leaves the table's previous row in place.
// Raises db::Error.
void WriteOptions(db::Connection& connection, const Static& state);
