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
    QString controlNumber; // the record's 001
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

// What one search may take from one server: the bytes of its answer, the
// bytes of one record in it, and (in the search process) the address space.
inline constexpr qint64 kReplyBytes = 16 * 1024 * 1024;
inline constexpr qint64 kRecordBytes = marc::kMaxRecordBytes;
inline constexpr qint64 kSearchAddressSpace = 1024LL * 1024 * 1024;
// How long the search process is given beyond the timeout to hand over
// what it has before it is killed.
inline constexpr int kGraceMs = 400;

// Searches every target at once, each in a search process of its own
// (lendra-catalogue-search, found in the program's own folder), and waits
// at most timeoutMs for all of them: a process still running then is
// killed. A target that is down, too slow, answers garbage, too much, or
// takes its process down says so in its outcome and the others still
// answer. `cancel` (may be null) is looked at every few milliseconds; when
// set every process is killed and the search returns what it has. At
// most maxRecords records are taken from each target.
Outcome search(const std::vector<Target>& targets, const Query& q, int timeoutMs,
               const std::atomic_bool* cancel = nullptr, int maxRecords = 20);

// Set in the search process once the server has sent more than
// kReplyBytes (its program counts every byte YAZ receives).
inline std::atomic_bool replyOverBudget{false};

// The search process's side: one target searched here with YAZ, under
// the same limits (its matches and one target outcome).
Outcome searchHere(const Target& target, const Query& q, int timeoutMs, int maxRecords);

// The answer the search process writes to its parent: lines
// "KEY LENGTH\n" each followed by LENGTH bytes of UTF-8 and a line break,
// a record's own items nested inside it the same way, "end" last.
QByteArray encodeReply(const Outcome& one);
// Reads such an answer for `target` into `into` (one target outcome and
// its matches); false with the reason in `why` when anything in it is out
// of shape or over a limit.
bool decodeReply(QByteArrayView reply, const QString& target, int maxRecords, Outcome& into, QString& why);

// "ADDRESS 没有在 N 秒内回答。" and "ADDRESS 的回答太大（超过 16 MB），已放弃。"
QString timeoutText(const QString& where, int timeoutMs);
QString tooLargeText(const QString& where);

// The search process's program: beside this program, or in the private
// folder of an installed one. Empty when neither is there.
QString helperProgram();

} // namespace z3950
