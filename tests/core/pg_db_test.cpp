// The connection layer against the throwaway server the test command starts (support/pg_server.sh).
#include "ledger/pg_db.h"
#include "pg_support.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ledger::pgdb;

namespace {

QString withPort(int port) { return QStringLiteral("host=127.0.0.1 port=%1 dbname=shop user=shop password=shop-secret").arg(port); }

class PgDb : public ::testing::Test {
public:
    void SetUp() override
    {
        qunsetenv("PGPASSWORD");
        db = std::make_unique<Connection>(conninfo());
        table = QStringLiteral("t_%1").arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower());
        db->exec(sql("DROP TABLE IF EXISTS %1").constData());
        db->exec(sql("CREATE TABLE %1 (id bigint, t text)").constData());
    }

    QByteArray sql(const char *pattern) const { return QString::fromUtf8(pattern).arg(table).toUtf8(); }
    qint64 count(Connection &c) { return c.exec(sql("SELECT count(*) FROM %1").constData()).number(0, 0); }
    void insert(qint64 id, const QString &text)
    {
        db->exec(sql("INSERT INTO %1 VALUES ($1, $2)").constData(), {QString::number(id), text});
    }

    std::unique_ptr<Connection> db;
    QString table;
};

void expectSame(const QString &got, const QString &want)
{
    EXPECT_EQ(got.isNull(), want.isNull());
    EXPECT_EQ(got, want);
}

TEST_F(PgDb, TextsRoundTripThroughParametersAndCopy)
{
    QString longText(100000, QLatin1Char('x')); // spans several pieces of a copy
    longText[500] = QLatin1Char('\t');
    longText[70000] = QLatin1Char('\\');
    const std::vector<QString> texts = {
        QString(), QStringLiteral(""), QStringLiteral("it's \"quoted\""), QStringLiteral("a|b"),
        QStringLiteral("back\\slash"), QStringLiteral("\\N"), QStringLiteral("\\."), QStringLiteral("tab\there"),
        QStringLiteral("new\nline\r\n"), QStringLiteral("𠀀 鼠标"), longText,
    };
    // ids 0.. through parameters, 100.. through COPY.
    for (std::size_t i = 0; i < texts.size(); ++i)
        insert(static_cast<qint64>(i), texts[i]);
    CopyIn in(*db, sql("COPY %1 (id, t) FROM STDIN").constData());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        in.add(static_cast<qint64>(100 + i)).add(texts[i]);
        in.endRow();
    }
    EXPECT_EQ(in.finish(), static_cast<qint64>(texts.size()));

    std::map<qint64, QString> byParameters, byCopy;
    const Result res = db->exec(sql("SELECT id, t FROM %1").constData());
    for (int r = 0; r < res.rows(); ++r)
        byParameters[res.number(r, 0)] = res.text(r, 1);
    db->copyOut(sql("COPY %1 (id, t) TO STDOUT").constData(), [&](const CopyRow &row) {
        ASSERT_EQ(row.size(), 2);
        byCopy[row.text(0).toLongLong()] = row.text(1);
    });
    ASSERT_EQ(byParameters.size(), 2 * texts.size());
    ASSERT_EQ(byCopy.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].left(20).toStdString());
        for (const qint64 id : {static_cast<qint64>(i), static_cast<qint64>(100 + i)}) {
            expectSame(byParameters[id], texts[i]);
            expectSame(byCopy[id], texts[i]);
        }
    }
}

TEST_F(PgDb, TextWithNulIsRefusedNotCut)
{
    const QString nul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    EXPECT_THROW(insert(1, nul), Failure);
    {
        CopyIn in(*db, sql("COPY %1 (id, t) FROM STDIN").constData());
        in.add(qint64(2));
        EXPECT_THROW(in.add(nul), Failure);
    }
    EXPECT_EQ(count(*db), 0);
    insert(3, QStringLiteral("the connection goes on"));
    EXPECT_EQ(count(*db), 1);
}

TEST_F(PgDb, ConnectionFailuresNameTheServerAndTheReason)
{
    // A bound socket that does not listen: connections to its port are refused.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr *>(&address), &size), 0);
    const int closedPort = ntohs(address.sin_port);

    const QString tcp = conninfo(QStringLiteral("tcp"));
    const QString port = tcp.section(QStringLiteral("port="), 1).section(QLatin1Char(' '), 0, 0);
    const QString at = QStringLiteral("127.0.0.1:%1/shop").arg(port);
    const struct {
        QString conninfo, password, server;
        FailureKind kind;
        const char *reason;
    } cases[] = {
        {withPort(closedPort), {}, QStringLiteral("127.0.0.1:%1/shop").arg(closedPort), FailureKind::Unreachable, "服务器没有应答"},
        {tcp + QStringLiteral(" password=wrong"), {}, at, FailureKind::BadPassword, "密码不正确"},
        {tcp, QStringLiteral("it's \\ wrong"), at, FailureKind::BadPassword, "密码不正确"},
        {tcp + QStringLiteral(" password="), {}, at, FailureKind::PasswordNeeded, "PGPASSWORD"},
        {tcp + QStringLiteral(" dbname=nosuch"), {}, QStringLiteral("127.0.0.1:%1/nosuch").arg(port), FailureKind::NoDatabase, "没有这个数据库"},
        {QStringLiteral("host=127.0.0.1 nonsense"), {}, QString(), FailureKind::Other, "连接参数有误"},
    };
    // The password given apart from the string wins over the string's.
    EXPECT_NO_THROW(Connection(tcp + QStringLiteral(" password=wrong"), QStringLiteral("shop-secret")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conninfo.toStdString());
        try {
            Connection bad(c.conninfo, c.password);
            ADD_FAILURE() << "connected";
        } catch (const Failure &f) {
            EXPECT_EQ(f.kind(), c.kind) << f.serverMessage().toStdString();
            const QString expected = c.server.isEmpty() ? QStringLiteral("无法连接到服务器：")
                                                        : QStringLiteral("无法连接到服务器“%1”：").arg(c.server);
            EXPECT_TRUE(f.message().startsWith(expected + f.reason())) << f.message().toStdString();
            EXPECT_TRUE(f.reason().contains(QString::fromUtf8(c.reason))) << f.reason().toStdString();
            EXPECT_FALSE(f.message().contains(QStringLiteral("secret")));
        }
    }
    ::close(closed);
}

TEST_F(PgDb, StatementFailuresByKind)
{
    Connection clerk(conninfo(QStringLiteral("clerk")));
    // The working role reads and writes the owner's tables, and no more.
    EXPECT_EQ(clerk.exec(sql("INSERT INTO %1 VALUES (1, 'x')").constData()).affected(), 1);
    EXPECT_EQ(count(clerk), 1);
    const struct {
        Connection *connection;
        const char *statement;
        FailureKind kind;
    } cases[] = {
        {&clerk, "CREATE TABLE clerks_own (a int)", FailureKind::NoPermission},
        {&clerk, "DROP TABLE %1", FailureKind::NoPermission},
        {db.get(), "SELECT nosuch FROM %1", FailureKind::WrongShape},
        {db.get(), "SELECT * FROM no_such_table", FailureKind::WrongShape},
        {db.get(), "INSERT INTO %1 (id) VALUES ('many')", FailureKind::Other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        try {
            c.connection->exec(sql(c.statement).constData());
            ADD_FAILURE() << "no failure";
        } catch (const Failure &f) {
            EXPECT_EQ(f.kind(), c.kind) << f.sqlState().toStdString();
            EXPECT_EQ(f.message(), QStringLiteral("服务器“%1”上的操作没有完成：%2！").arg(c.connection->server(), f.reason()));
            if (c.kind == FailureKind::Other) {
                EXPECT_TRUE(f.reason().contains(f.serverMessage())) << f.reason().toStdString();
            }
        }
    }
    EXPECT_EQ(count(*db), 1);
}

TEST_F(PgDb, TransactionStoresOnlyWhenCommitted)
{
    const struct {
        const char *name;
        std::function<void(PgDb &)> action;
        qint64 rows;
    } cases[] = {
        {"committed", [](PgDb &t) { Transaction tx(*t.db); t.insert(1, QStringLiteral("a")); tx.commit(); }, 1},
        {"exception",
         [](PgDb &t) {
             Transaction tx(*t.db);
             t.insert(1, QStringLiteral("a"));
             throw std::runtime_error("an action fails half-way");
         },
         0},
        {"failed step caught, then commit",
         [](PgDb &t) {
             Transaction tx(*t.db);
             t.insert(1, QStringLiteral("a"));
             EXPECT_THROW(t.db->exec("SELECT 1/0"), Failure);
             EXPECT_THROW(tx.commit(), Failure); // not reported as done
         },
         0},
        {"copy not finished",
         [](PgDb &t) {
             CopyIn in(*t.db, t.sql("COPY %1 (id, t) FROM STDIN").constData());
             for (int i = 0; i < 10000; ++i) {
                 in.add(qint64(i)).add(QStringLiteral("row"));
                 in.endRow();
             }
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(sql("TRUNCATE %1").constData());
        try {
            c.action(*this);
        } catch (const std::exception &) {
        }
        EXPECT_EQ(count(*db), c.rows);
    }
}

TEST_F(PgDb, KilledConnectionStoresNothingHalf)
{
    const struct {
        const char *name;
        std::function<void(Connection &)> rest;
    } cases[] = {
        {"statement",
         [&](Connection &c) {
             endSession(c);
             c.exec(sql("INSERT INTO %1 VALUES (2, 'b')").constData());
         }},
        {"copy",
         [&](Connection &c) {
             CopyIn in(c, sql("COPY %1 (id, t) FROM STDIN").constData());
             in.add(qint64(2)).add(QStringLiteral("b"));
             in.endRow();
             endSession(c);
             for (int i = 0; i < 100000; ++i) {
                 in.add(qint64(i)).add(QStringLiteral("more"));
                 in.endRow();
             }
             in.finish();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Connection victim(conninfo());
        try {
            Transaction tx(victim);
            victim.exec(sql("INSERT INTO %1 VALUES (1, 'a')").constData());
            c.rest(victim);
            tx.commit();
            ADD_FAILURE() << "no failure";
        } catch (const Failure &f) {
            EXPECT_EQ(f.kind(), FailureKind::ConnectionLost) << f.serverMessage().toStdString();
            EXPECT_EQ(f.reason(), QStringLiteral("与服务器的连接中断了"));
        }
        EXPECT_EQ(count(*db), 0);
    }
}

TEST_F(PgDb, ServerDescriptionLeavesThePasswordOut)
{
    qunsetenv("PGHOST");
    qunsetenv("PGPORT");
    qunsetenv("PGDATABASE");
    const struct {
        const char *conninfo, *described;
    } cases[] = {
        {"host=192.168.1.10 dbname=shop user=shop password=secret", "192.168.1.10/shop"},
        {"postgresql://shop:secret@db.example:5433/ledger", "db.example:5433/ledger"},
        {"host=/var/run/postgresql port=5432 dbname=shop", "/var/run/postgresql/shop"},
        {"hostaddr=10.0.0.2 user=anna", "10.0.0.2/anna"},
        {"dbname=shop", "本机/shop"},
        {"not a connection string", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeServer(QString::fromUtf8(c.conninfo)), QString::fromUtf8(c.described)) << c.conninfo;
    EXPECT_EQ(db->server(), describeServer(conninfo()));
}

} // namespace
