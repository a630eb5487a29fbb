#pragma once

// Bounds on a network reply the application did not ask to be large: a time limit on the whole
// request (Qt's transfer timeout only counts silence, which a server sending one byte at a time
// never reaches) and a cap on the bytes read from it (a reply is otherwise held in memory
// whole). A reply past either is aborted.

#include <QByteArray>

class QNetworkReply;

namespace zentra {

struct ReplyLimits {
    int wholeRequestMilliseconds = 0;
    qsizetype maxBytes = 0;
};

// Watches `reply` until it finishes: what it sends is collected (up to the cap) into the reply's
// `boundedBody()` and the reply is aborted when it runs past either limit; `exceeded` then tells
// which. Call right after the request is made.
void boundReply(QNetworkReply* reply, ReplyLimits limits);

// Qt takes no more than `bytes` from `reply`'s connection until they are read, so a server
// sending faster than the reply is read waits on the connection instead of filling memory. Call
// right after the request is made.
void limitReadBuffer(QNetworkReply* reply, qint64 bytes);

// What a bounded reply collected, and whether it ran past a limit (the request then failed).
QByteArray boundedBody(const QNetworkReply* reply);
bool boundedReplyExceeded(const QNetworkReply* reply);

}  // namespace zentra
