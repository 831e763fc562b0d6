/*
 * Serves scripted HTTP answers on the Qt event loop, which must run for requests to be read.
 * OnConnection hooks up each socket, and OnReadable collects its bytes, cuts out whole requests,
 * records them and writes the answers. One answer list serves all connections, in the order
 * requests become complete.
 */
#include "support/http_test_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace orventa::testing {

// Keys are stored in lower case, so only name needs lowering. The first match wins; an absent
// header and an empty one both give an empty result.
QByteArray HttpTestServer::Request::Header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name.toLower()) {
            return value;
        }
    }
    return {};
}

HttpTestServer::HttpTestServer(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, &HttpTestServer::OnConnection);
}

HttpTestServer::~HttpTestServer() {
    Stop();
}

bool HttpTestServer::Start(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

void HttpTestServer::Stop() {
    close();
    for (QTcpSocket* socket : std::as_const(sockets_)) {
        // Must come before abort(), which emits disconnected: the handler would otherwise remove
        // the socket from sockets_ while this loop walks it.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    sockets_.clear();
}

void HttpTestServer::SetStatuses(const QList<int>& statuses) {
    statuses_.clear();
    for (const int status : statuses) {
        statuses_.append(Answer{status, {}});
    }
}

QList<QByteArray> HttpTestServer::DeliveredBodies() const {
    QList<QByteArray> bodies;
    for (qsizetype i = 0; i < requests_.size(); ++i) {
        // answered_ runs parallel to requests_: entry i is the status sent for request i.
        if (answered_[i] >= 200 && answered_[i] < 300) {
            bodies << requests_[i].body;
        }
    }
    return bodies;
}

void HttpTestServer::OnConnection() {
    while (QTcpSocket* socket = nextPendingConnection()) {
        sockets_ << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            sockets_.removeOne(socket);
            socket->deleteLater();
        });
    }
}

// Answers every whole request in what has arrived; keeps the connection open.
void HttpTestServer::OnReadable(QTcpSocket* socket) {
    // A request may arrive in pieces, so the unfinished rest is kept on the socket between calls.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            break;
        }
        const QList<QByteArray> lines = buffer.first(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        // Stays 0 without a Content-Length, so such a request ends at its blank line.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                const QByteArray name = lines[i].first(colon).trimmed().toLower();
                const QByteArray value = lines[i].sliced(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name == "content-length") {
                    length = value.toLongLong();
                }
            }
        }
        // The 4 is the blank line's "\r\n\r\n": a head of 60 bytes with a body of 10 needs 74.
        if (buffer.size() < headEnd + 4 + length) {
            break;  // the body is still on its way
        }
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // Taken only once a request is whole, so a partial one uses up no answer. With 500 alone
        // in the list, the first request gets 500 and the next 200.
        const Answer next = statuses_.isEmpty() ? Answer{} : statuses_.takeFirst();
        const int status = next.status;
        QByteArray headers;
        for (const auto& [name, value] : next.headers) {
            headers += name + ": " + value + "\r\n";
        }
        requests_ << request;
        answered_ << status;
        const QByteArray answer = QByteArray::number(status) + (status < 300 ? " OK" : " Failed");
        // A 500 is sent as "500 Failed" with the 10-byte body "answer 500"; the exact
        // Content-Length lets the client find the end on a connection that stays open.
        const QByteArray body = status < 300 ? "{}" : "answer " + QByteArray::number(status);
        socket->write("HTTP/1.1 " + answer + "\r\n" + headers +
                      "Content-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    socket->setProperty("buffer", buffer);
}

}  // namespace orventa::testing
