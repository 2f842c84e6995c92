// What the operator chose for the station: the job and its file, the link's rate, the record and
// where instruments are looked for, the approved file's hash. Kept in QX715-station.ini and given
// on the command line.
#pragma once

#include <QString>
#include <QStringList>

enum class TStationJob { sjUpdate, sjDownload };

enum class TStationPorts {
    spWatched, // every port that appears in the watched folder (Windows: the registry's list)
    spFixed,   // the listed ports, probed again and again while their adapters stay plugged in
};

struct TStationChoice {
    TStationJob Job = TStationJob::sjUpdate;
    QString File; // the program image or the data file
    // The approved file's SHA-256 (64 hex digits, either case); empty: not checked. The station
    // refuses to start when File's hash differs. Meant for a locked field and its ini key.
    QString ApprovedSha256;
    QString BaudText = "115200";
    QString Station; // the station's name for the log
    QString Log;     // .csv or .jsonl; empty: no log
    QString Db;      // the line's database: an ODBC connection string or a DSN; empty: none
    QString Trace;   // folder of the jobs' traces; empty: the start folder, which a start refuses
    TStationPorts Ports = TStationPorts::spWatched;
    QString WatchFolder; // empty: the system's
    QStringList FixedPorts;

    bool operator==(const TStationChoice &) const = default;
};
