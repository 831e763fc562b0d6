#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

namespace orventa::testing {

// A small HTTP/1.1 server on 127.0.0.1 for the forwarding tests: it keeps
// every request it receives and answers each with the next status of its
// list (200 once the list is used up), with the headers given for it. Stop() closes it like a server that
// dies: no more connections, and those open are cut.
class HttpTestServer : public QTcpServer {
    Q_OBJECT

  public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case
        QByteArray body;
        QByteArray Header(const QByteArray& name) const;
    };

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Listens on 127.0.0.1, on the given port or a free one; false when it cannot.
    bool Start(quint16 port = 0);
    void Stop();

    // An answer with headers of its own, e.g. Retry-After or Location.
    struct Answer {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    void SetStatuses(const QList<int>& statuses);
    void SetAnswers(QList<Answer> answers) { statuses_ = std::move(answers); }
    const QList<Request>& Requests() const { return requests_; }
    // The bodies of the requests answered 2xx, in order.
    QList<QByteArray> DeliveredBodies() const;

  private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);

    QList<Answer> statuses_;
    QList<Request> requests_;
    QList<int> answered_;
    QList<QTcpSocket*> sockets_;
};

}  // namespace orventa::testing
