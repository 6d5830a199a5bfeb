// Lectura de los valores de la fila actual de una consulta
#include "db/fbCampo.h"

#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTexto.h"
#include "db/fbValores.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cmath>
#include <cstring>

using namespace Firebird;
using namespace FbValores;

namespace {

// Valor escalado a texto exacto ("-12.3400")
QString textoEscalado(qint64 valor, int escala)
{
    // A non-negative scale multiplies, so value 5 with scale 2 gives "500". For a negative scale
    // the digits are padded to dec + 1 so an integer digit always exists. Example: −1234 with
    // scale −4 gives 1234, then "01234", then "0.1234", then "-0.1234".
    if (escala >= 0)
        return QString::number(valor * potencia10(escala));
    const int dec = -escala;
    const bool negativo = valor < 0;
    // The magnitude is computed in unsigned arithmetic, so the most negative qint64 does not
    // overflow.
    const quint64 abs = negativo ? quint64(0) - quint64(valor) : quint64(valor);
    QString digitos = QString::number(abs).rightJustified(dec + 1, QLatin1Char('0'));
    QString r = digitos.left(digitos.size() - dec) + QLatin1Char('.') + digitos.right(dec);
    return negativo ? QLatin1Char('-') + r : r;
}

template <typename T> T lee(const unsigned char *d)
{
    T x;
    // memcpy reads from the raw buffer without assuming the data is aligned for T.
    std::memcpy(&x, d, sizeof x);
    return x;
}

bool esEntero(unsigned t) { return t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64; }

// Any type other than SHORT or LONG is read as 64 bits, so callers check esEntero first.
qint64 leeEntero(unsigned t, const unsigned char *d)
{
    switch (t) {
    case SQL_SHORT: return lee<qint16>(d);
    case SQL_LONG: return lee<qint32>(d);
    default: return lee<qint64>(d);
    }
}

QDate decodificaFecha(ISC_DATE x)
{
    unsigned a = 0, m = 0, d = 0;
    Fb::util()->decodeDate(x, &a, &m, &d);
    return QDate(int(a), int(m), int(d));
}

QTime decodificaHora(ISC_TIME x)
{
    unsigned h = 0, mi = 0, s = 0, fr = 0;
    Fb::util()->decodeTime(x, &h, &mi, &s, &fr);
    // Firebird time fractions are in units of 1/10000 second, so dividing by 10 gives
    // milliseconds.
    return QTime(int(h), int(mi), int(s), int(fr / 10));
}

} // namespace

QString CampoFb::nombre() const { return m_q->nombreCampo(m_i); }

bool CampoFb::esNulo() const
{
    const auto &c = m_q->columna(m_i);
    m_q->dato(m_i);
    // The null indicator is a short at despNulo in the output buffer. A nonzero value means NULL.
    return lee<short>(m_q->m_bufSalida.data() + c.despNulo) != 0;
}

template <typename T, typename Lector> T CampoFb::valor(Lector lector) const
{
    // Every getter goes through here. A NULL column returns a default-constructed T (an empty
    // string, 0, or an invalid date). Otherwise the lector receives the column descriptor and a
    // pointer to its data.
    if (esNulo())
        return T();
    return lector(m_q->columna(m_i), m_q->dato(m_i));
}

QByteArray CampoFb::bytes() const
{
    return valor<QByteArray>([this](const auto &c, const unsigned char *d) -> QByteArray {
        switch (c.tipo) {
        case SQL_TEXT: return QByteArray(reinterpret_cast<const char *>(d), qsizetype(c.largo));
        case SQL_VARYING:
            // VARYING data starts with a 2-byte length, and the bytes follow it.
            return QByteArray(reinterpret_cast<const char *>(d) + 2, qsizetype(lee<unsigned short>(d)));
        case SQL_BLOB: return m_q->leeBlob(m_i);
        // Non-text types are turned into text first, then encoded as CP1252 bytes.
        default: return FbTexto::aCp1252(texto());
        }
    });
}

QString CampoFb::texto() const
{
    return valor<QString>([this](const auto &c, const unsigned char *d) -> QString {
        switch (c.tipo) {
        case SQL_TEXT: {
            // CHAR values are space-padded to the column length. Example: "AB   " of length 5
            // comes back as "AB".
            qsizetype n = qsizetype(c.largo);
            while (n > 0 && d[n - 1] == ' ')
                --n;
            return FbTexto::deCp1252(reinterpret_cast<const char *>(d), n);
        }
        case SQL_VARYING:
            return FbTexto::deCp1252(reinterpret_cast<const char *>(d) + 2, qsizetype(lee<unsigned short>(d)));
        case SQL_BLOB: return FbTexto::deCp1252(m_q->leeBlob(m_i));
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: return textoEscalado(leeEntero(c.tipo, d), c.escala);
        // FloatingPointShortest gives the shortest text that reads back as the same number.
        case SQL_FLOAT: return QString::number(double(lee<float>(d)), 'g', QLocale::FloatingPointShortest);
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return QString::number(lee<double>(d), 'g', QLocale::FloatingPointShortest);
        case SQL_TYPE_DATE: return fecha().toString(Qt::ISODate);
        case SQL_TYPE_TIME: return hora().toString(QStringLiteral("hh:mm:ss"));
        case SQL_TIMESTAMP: return fechaHora().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        case SQL_BOOLEAN: return *d ? QStringLiteral("true") : QStringLiteral("false");
        default: return {};
        }
    });
}

qint64 CampoFb::entero() const
{
    return valor<qint64>([this](const auto &c, const unsigned char *d) -> qint64 {
        if (esEntero(c.tipo)) {
            const qint64 v = leeEntero(c.tipo, d);
            // Scaled integers are rescaled to whole units. A negative scale divides by
            // 10^(−escala) through DivideALaPar, so NUMERIC 12345 at scale −3 is 12345 divided by
            // 1000.
            if (c.escala >= 0)
                return v * potencia10(c.escala);
            return DivideALaPar(v, potencia10(-c.escala));
        }
        switch (c.tipo) {
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return std::llround(real());
        case SQL_BOOLEAN: return *d ? 1 : 0;
        // Text is parsed as an integer first, then as a double rounded to the nearest integer.
        // Unparseable text gives 0.
        default: {
            const QString s = texto().trimmed();
            bool ok = false;
            const qint64 v = s.toLongLong(&ok);
            return ok ? v : std::llround(s.toDouble());
        }
        }
    });
}

double CampoFb::real() const
{
    return valor<double>([this](const auto &c, const unsigned char *d) -> double {
        if (esEntero(c.tipo)) {
            const qint64 v = leeEntero(c.tipo, d);
            // Example: stored 12345 at scale −2 gives 123.45.
            return c.escala >= 0 ? double(v * potencia10(c.escala)) : double(v) / double(potencia10(-c.escala));
        }
        switch (c.tipo) {
        case SQL_FLOAT: return double(lee<float>(d));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return lee<double>(d);
        case SQL_BOOLEAN: return *d ? 1 : 0;
        default: return texto().trimmed().toDouble();
        }
    });
}

Moneda CampoFb::moneda() const
{
    return valor<Moneda>([this](const auto &c, const unsigned char *d) -> Moneda {
        // Scaled integers go to Moneda::deEscalado with their scale, so they never pass through a
        // double.
        if (esEntero(c.tipo))
            return Moneda::deEscalado(leeEntero(c.tipo, d), c.escala);
        switch (c.tipo) {
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Moneda::deDouble(real());
        default: return Moneda::deTexto(texto());
        }
    });
}

QDate CampoFb::fecha() const
{
    return valor<QDate>([this](const auto &c, const unsigned char *d) -> QDate {
        switch (c.tipo) {
        // Dates are decoded through Firebird's util. Timestamps use only their date part, and any
        // other type parses its text through fechaDeTexto.
        case SQL_TYPE_DATE: return decodificaFecha(lee<ISC_DATE>(d));
        case SQL_TIMESTAMP: return decodificaFecha(lee<ISC_TIMESTAMP>(d).timestamp_date);
        default: return fechaDeTexto(texto());
        }
    });
}

QTime CampoFb::hora() const
{
    return valor<QTime>([this](const auto &c, const unsigned char *d) -> QTime {
        switch (c.tipo) {
        case SQL_TYPE_TIME: return decodificaHora(lee<ISC_TIME>(d));
        case SQL_TIMESTAMP: return decodificaHora(lee<ISC_TIMESTAMP>(d).timestamp_time);
        // A DATE column yields midnight as its time.
        case SQL_TYPE_DATE: return QTime(0, 0);
        default: return QTime::fromString(texto().trimmed(), Qt::ISODateWithMs);
        }
    });
}

QDateTime CampoFb::fechaHora() const
{
    return valor<QDateTime>([this](const auto &c, const unsigned char *d) -> QDateTime {
        switch (c.tipo) {
        case SQL_TIMESTAMP: {
            const auto x = lee<ISC_TIMESTAMP>(d);
            return QDateTime(decodificaFecha(x.timestamp_date), decodificaHora(x.timestamp_time));
        }
        case SQL_TYPE_DATE: return QDateTime(fecha(), QTime(0, 0));
        case SQL_TYPE_TIME: return QDateTime(QDate(1899, 12, 30), hora()); // fecha cero
        default: {
            const QString s = texto().trimmed();
            // ISO format is tried first, then the space-separated form that texto produces for
            // timestamps.
            QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
            if (!t.isValid())
                t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            return t;
        }
        }
    });
}

bool CampoFb::booleano() const
{
    return valor<bool>([this](const auto &c, const unsigned char *d) -> bool {
        if (c.tipo == SQL_BOOLEAN)
            return *d != 0;
        // Text is true only for S, 1, TRUE, SI or SÍ, after trimming and in any case. Numeric
        // types are true when nonzero.
        if (c.tipo == SQL_TEXT || c.tipo == SQL_VARYING) {
            const QString s = texto().trimmed().toUpper();
            return s == QLatin1String("S") || s == QLatin1String("1") || s == QLatin1String("TRUE")
                   || s == QLatin1String("SI") || s == QStringLiteral("SÍ");
        }
        return entero() != 0;
    });
}

QVariant CampoFb::variante() const
{
    return valor<QVariant>([this](const auto &c, const unsigned char *) -> QVariant {
        switch (c.tipo) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // Unscaled integers become qint64. Scaled ones become double, so an exact NUMERIC may
            // lose precision here.
            if (c.escala >= 0)
                return QVariant(entero());
            return QVariant(real());
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return QVariant(real());
        case SQL_TYPE_DATE: return QVariant(fecha());
        case SQL_TYPE_TIME: return QVariant(hora());
        case SQL_TIMESTAMP: return QVariant(fechaHora());
        case SQL_BOOLEAN: return QVariant(booleano());
        case SQL_BLOB:
            // Blob subtype 1 is text and is decoded from CP1252. Other blobs are returned as raw
            // bytes.
            if (c.subtipo == 1)
                return QVariant(texto());
            return QVariant(bytes());
        default: return QVariant(texto());
        }
    });
}
