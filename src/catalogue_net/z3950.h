#pragma once
#include "marc.h"

#include <QString>
#include <atomic>
#include <vector>

// Copy cataloguing: searching other libraries' catalogues over Z39.50 or
// SRU with YAZ's ZOOM client. Whatever a server answers is untrusted input.
namespace z3950 {

struct Target {
    QString host;
    int port = 210;
    QString database;
    // The record syntax: "usmarc" or "unimarc" over Z39.50, or "sru" for
    // SRU (HTTP, records as MARCXML).
    QString syntax = QStringLiteral("usmarc");
    marc::Flavour flavour = marc::Flavour::Detect;
    marc::Encoding encoding = marc::Encoding::Detect;
    bool sru() const { return syntax == u"sru"; }
    // "host:port/database"
    QString address() const { return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database); }
    // "host:port/database syntax flavour encoding", as the settings keep it.
    QString text() const;
};

// Reads "host:port/database [syntax [flavour [encoding]]]" (flavour and
// encoding may be "auto"); false with the Chinese reason in why.
bool parseTarget(const QString& text, Target& out, QString* why = nullptr);
// Targets separated by ";" or line breaks; empty ones and ones starting
// with "#" are skipped. Throws DbError naming the first that cannot be read.
std::vector<Target> parseTargets(const QString& lines);

struct Query {
    QString isbn;  // a normalised ISBN-13 (the ISBN-10 of a 978 one is searched too)
    QString title; // searched as the beginning of a title word
};

// The query as PQF (Z39.50) and as CQL (SRU); user text is quoted and
// escaped, never taken as query syntax.
QString pqf(const Query& q);
QString cql(const Query& q);

struct Match {
    QString target; // its address
    marc::Record record;
    marc::Book book;
};

struct TargetOutcome {
    QString target;
    int hits = 0;     // as the server counted them
    QString error;    // why the target gave nothing, in Chinese; empty when it answered
};

struct Outcome {
    std::vector<Match> matches;
    std::vector<TargetOutcome> targets; // one per target, in the order given
    bool cancelled = false;
};

// Searches every target at once and waits at most timeoutMs for all of
// them; a target that is down, too slow or answers garbage says so in its
// outcome and the others still answer. `cancel` (may be null) is looked at
// every few milliseconds; when set the search stops and returns what it has.
// At most maxRecords records are fetched from each target.
Outcome search(const std::vector<Target>& targets, const Query& q, int timeoutMs,
               const std::atomic_bool* cancel = nullptr, int maxRecords = 20);

} // namespace z3950
