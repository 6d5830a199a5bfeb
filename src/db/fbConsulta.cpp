/*
 * Prepares and runs SQL on a Firebird connection within a transaction. The ":name" parameters are
 * rewritten as "?" and their input metadata is rebuilt into a few types that are filled from
 * QVariant values. Output rows land in one buffer that CampoFb reads by column offset. The usual
 * order is setSql or agrega, then asigna (which prepares lazily), then ejecuta (prepare, close the
 * old cursor, fill the input, then open a cursor or execute), then siguiente and campo, and
 * finally cierra. The statement is released when the connection closes and the cursor when its
 * transaction ends. A process-wide callback receives prepare and execute events, and
 * RegistroSentencias records them while it exists.
 */
#include "db/fbConsulta.h"

#include "db/fbError.h"
#include "db/fbTexto.h"
#include "db/fbTransaccion.h"
#include "db/fbValores.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cmath>
#include <cstring>

using namespace Firebird;
using namespace FbValores;

namespace {

bool esInicioIdent(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// A '$' is allowed inside an identifier, as in RDB$DATABASE, but not as its first character.
bool esIdent(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

bool esMoneda(const QVariant &v) { return v.metaType() == QMetaType::fromType<Moneda>(); }

// Primera palabra del SQL, en mayúsculas, saltando espacios y comentarios
QString primeraPalabra(const QString &sql, qsizetype desde = 0, qsizetype *fin = nullptr)
{
    qsizetype i = desde;
    const qsizetype n = sql.size();
    // Any run of spaces and comments is skipped. An unclosed comment jumps to the end and yields
    // an empty word. Example: "  -- x\n select 1" gives "SELECT", with fin just after it.
    for (;;) {
        while (i < n && sql[i].isSpace())
            ++i;
        if (sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? n : j + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    // The word stops at the first non-identifier character, so "(SELECT ..." yields an empty word.
    while (j < n && esIdent(sql[j]))
        ++j;
    if (fin)
        *fin = j;
    return sql.mid(i, j - i).toUpper();
}

BitacoraSentencias &bitacora()
{
    // The logger starts empty, so nothing is logged until one is installed.
    static BitacoraSentencias b;
    return b;
}

} // namespace

BitacoraSentencias PonBitacoraSentencias(BitacoraSentencias nueva)
{
    // The previous logger is returned so that the caller can put it back later.
    BitacoraSentencias anterior = std::move(bitacora());
    bitacora() = std::move(nueva);
    return anterior;
}

RegistroSentencias::RegistroSentencias()
{
    // The previous logger is kept and restored by the destructor, so nested recorders unwind in
    // reverse order of creation.
    m_anterior = PonBitacoraSentencias([this](EventoSentencia e, const QString &sql) {
        m_entradas.push_back({e, sql});
    });
}

RegistroSentencias::~RegistroSentencias() { PonBitacoraSentencias(std::move(m_anterior)); }

QStringList RegistroSentencias::ejecutadas() const
{
    QStringList r;
    for (const Entrada &e : m_entradas)
        if (e.evento == EventoSentencia::Ejecuta)
            r << e.sql;
    return r;
}

int RegistroSentencias::preparaciones() const
{
    int n = 0;
    for (const Entrada &e : m_entradas)
        n += e.evento == EventoSentencia::Prepara;
    return n;
}

QString TraduceParametros(const QString &sql, QStringList *nombres)
{
    // En DDL (cuerpos de procedimientos y disparadores) ":x" son variables, no parámetros;
    // en EXECUTE BLOCK sólo lo son los de la cabecera, antes del AS.
    qsizetype finOrden = 0;
    // DDL is returned unchanged and nombres is left empty.
    const QString orden = primeraPalabra(sql, 0, &finOrden);
    if (orden == QLatin1String("CREATE") || orden == QLatin1String("ALTER") || orden == QLatin1String("RECREATE")
        || orden == QLatin1String("DECLARE"))
        return sql;
    // Literals, quoted identifiers and comments are copied verbatim, so a colon inside them is not
    // a parameter. Example: "WHERE A = :id AND B = ':x'" becomes "WHERE A = ? AND B = ':x'" with
    // nombres ["ID"].
    const bool esBloque = orden == QLatin1String("EXECUTE") && primeraPalabra(sql, finOrden) == QLatin1String("BLOCK");
    QString r;
    r.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copiaHasta = [&](qsizetype fin) {
        r += QStringView(sql).mid(i, fin - i);
        i = fin;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unclosed quote copies the rest of the text as it is.
            qsizetype j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            copiaHasta(qMin(j + 1, n)); // '' dentro de un literal cierra y reabre: da igual
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            copiaHasta(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            copiaHasta(j < 0 ? n : j + 2);
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && sql[i + 1] == QLatin1Char('\'')
                   && (i == 0 || !esIdent(sql[i - 1]))) {
            // Literal alternativo q'{...}'
            const QChar abre = sql[i + 2];
            QChar cierra = abre;
            if (abre == QLatin1Char('(')) cierra = QLatin1Char(')');
            else if (abre == QLatin1Char('[')) cierra = QLatin1Char(']');
            else if (abre == QLatin1Char('{')) cierra = QLatin1Char('}');
            else if (abre == QLatin1Char('<')) cierra = QLatin1Char('>');
            qsizetype j = sql.indexOf(QString(cierra) + QLatin1Char('\''), i + 3);
            copiaHasta(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && esInicioIdent(sql[i + 1])) {
            // Names are uppercased. A repeated name is appended each time it occurs, so every
            // occurrence gets its own "?" slot.
            qsizetype j = i + 1;
            while (j < n && esIdent(sql[j]))
                ++j;
            if (nombres)
                nombres->append(sql.mid(i + 1, j - i - 1).toUpper());
            r += QLatin1Char('?');
            i = j;
        } else if (esBloque && esInicioIdent(c) && (i == 0 || !esIdent(sql[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && esIdent(sql[j]))
                ++j;
            if (QStringView(sql).mid(i, j - i).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                j = n; // el cuerpo del bloque va tal cual
            copiaHasta(j);
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}

// ---------------------------------------------------------------- Consulta

Consulta::Consulta(Conexion &conexion, Transaccion &transaccion)
    : m_conexion(&conexion), m_trans(&transaccion)
{
    // The check runs before registration, so a failed construction leaves nothing registered with
    // the connection.
    if (transaccion.conexion() != &conexion)
        throw ErrorFb(CodigoFb::Interno, QStringLiteral("La transacción es de otra conexión"));
    conexion.registra(this);
}

Consulta::~Consulta()
{
    // The interfaces are released before deregistering. After olvidaConexion, m_conexion is null
    // and there is nothing to deregister from.
    liberaFb();
    if (m_conexion)
        m_conexion->quita(this);
}

void Consulta::limpia() { m_sql.clear(); }

void Consulta::agrega(const QString &linea)
{
    if (!m_sql.isEmpty())
        m_sql += QLatin1Char('\n');
    m_sql += linea;
}

void Consulta::setSql(const QString &sql) { m_sql = sql; }

void Consulta::exigeConexion() const
{
    // m_conexion becomes null after olvidaConexion, and m_trans after olvidaTransaccion or
    // olvidaConexion.
    if (!m_conexion)
        throw ErrorFb(CodigoFb::SinConexion, QStringLiteral("La consulta no tiene conexión"));
    if (!m_trans)
        throw ErrorFb(CodigoFb::Interno, QStringLiteral("La transacción de la consulta ya no existe"));
    m_conexion->exigeConexion();
}

void Consulta::error(const QString &texto) const { throw ErrorFb(CodigoFb::Interno, texto); }

std::vector<Consulta::Columna> Consulta::columnas(IMessageMetadata *meta)
{
    std::vector<Columna> r;
    Fb::Estado est;
    const unsigned n = meta->getCount(est.w());
    for (unsigned i = 0; i < n; ++i) {
        Columna c;
        const char *alias = meta->getAlias(est.w(), i);
        const char *campo = meta->getField(est.w(), i);
        // The alias is preferred, then the field name, and otherwise an empty name.
        c.nombre = FbTexto::deCp1252(QByteArray(alias && *alias ? alias : (campo ? campo : "")));
        // Clearing the low bit removes the nullable flag, leaving the bare SQL type.
        c.tipo = meta->getType(est.w(), i) & ~1u;
        c.escala = meta->getScale(est.w(), i);
        c.largo = meta->getLength(est.w(), i);
        c.subtipo = unsigned(meta->getSubType(est.w(), i));
        c.juego = meta->getCharSet(est.w(), i);
        c.desp = meta->getOffset(est.w(), i);
        c.despNulo = meta->getNullOffset(est.w(), i);
        r.push_back(c);
    }
    // The status is checked only once, after every getter has run.
    est.verifica();
    return r;
}

void Consulta::prepara()
{
    exigeConexion();
    // El texto suele ser el mismo objeto compartido: se evita comparar todo el SQL en cada
    // asignación; un texto igual pero aparte se comparte desde la primera comparación
    if (m_stmt) {
        // The same data pointer and size mean the very same shared text, so the statement is
        // reused without comparing characters.
        if (m_sqlPreparado.constData() == m_sql.constData() && m_sqlPreparado.size() == m_sql.size())
            return;
        // Assigning the equal text makes both strings share data, so the next call takes the fast
        // path above.
        if (m_sqlPreparado == m_sql) {
            m_sqlPreparado = m_sql;
            return;
        }
    }
    const QString sqlPedido = m_sql;
    liberaSentencia();
    // The old statement is already released, so an empty text also leaves the query unprepared.
    if (sqlPedido.trimmed().isEmpty())
        error(QStringLiteral("La consulta no tiene texto SQL"));
    QStringList nombres;
    const QByteArray bytes = FbTexto::aCp1252(TraduceParametros(sqlPedido, &nombres));
    ITransaction *tra = m_trans->interfaz();
    Fb::Estado est;
    IStatement *s = m_conexion->atadura()->prepare(est.w(), tra, unsigned(bytes.size()), bytes.constData(),
                                                   unsigned(m_conexion->dialecto()),
                                                   IStatement::PREPARE_PREFETCH_METADATA);
    if (est.hayError())
        m_conexion->lanza(est);
    m_stmt = s;
    try {
        m_tipoSentencia = m_stmt->getFlags(est.w());
        est.verifica();
        const QString orden = primeraPalabra(sqlPedido);
        m_cambiaFilas = orden == QLatin1String("UPDATE") || orden == QLatin1String("DELETE")
                        || orden == QLatin1String("MERGE");

        // Entrada: cada parámetro con un tipo natural que llenamos nosotros
        IMessageMetadata *orig = m_stmt->getInputMetadata(est.w());
        est.verifica();
        IMetadataBuilder *b = orig->getBuilder(est.w());
        // If the builder cannot be obtained, the original metadata is released before verifica
        // throws.
        if (est.hayError()) {
            orig->release();
            est.verifica();
        }
        const unsigned n = orig->getCount(est.w());
        for (unsigned i = 0; i < n && !est.hayError(); ++i) {
            const unsigned t = orig->getType(est.w(), i) & ~1u;
            switch (t) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                b->setType(est.w(), i, SQL_INT64);
                b->setLength(est.w(), i, sizeof(ISC_INT64));
                b->setScale(est.w(), i, orig->getScale(est.w(), i));
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                b->setType(est.w(), i, SQL_DOUBLE);
                b->setLength(est.w(), i, sizeof(double));
                b->setScale(est.w(), i, 0);
                break;
            case SQL_TEXT:
            case SQL_VARYING:
                b->setType(est.w(), i, SQL_VARYING);
                b->setLength(est.w(), i, orig->getLength(est.w(), i));
                break;
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_TIMESTAMP:
            case SQL_BLOB:
            case SQL_BOOLEAN:
            case SQL_NULL:
                break;
            default:
                b->release();
                orig->release();
                // This throws inside the try, so the catch releases the partly built statement.
                error(QStringLiteral("Tipo de parámetro no soportado (%1)").arg(t));
            }
        }
        // Metadata is built only if no earlier call failed. Both interfaces are released before
        // verifica, so nothing leaks when it throws.
        IMessageMetadata *entrada = est.hayError() ? nullptr : b->getMetadata(est.w());
        b->release();
        orig->release();
        est.verifica();
        m_metaEntrada = entrada;
        m_parametros = columnas(m_metaEntrada);
        m_bufEntrada.assign(m_metaEntrada->getMessageLength(est.w()), 0);

        m_metaSalida = m_stmt->getOutputMetadata(est.w());
        est.verifica();
        m_campos = columnas(m_metaSalida);
        m_bufSalida.assign(m_metaSalida->getMessageLength(est.w()), 0);
        est.verifica();
    } catch (const ErrorFb &e) {
        liberaSentencia();
        m_conexion->lanza(e);
    }
    m_indiceCampos.clear();
    // Columns are inserted from last to first, so for duplicate names the first column wins.
    // Example: "ID" at 0 and at 3 maps to 0.
    for (int i = int(m_campos.size()) - 1; i >= 0; --i)
        m_indiceCampos.insert(m_campos[size_t(i)].nombre.toUpper(), i);
    // Values assigned earlier survive a re-prepare when the parameter names are unchanged.
    // Otherwise they are reset to null.
    if (nombres != m_nombres || m_valores.size() != size_t(nombres.size()))
        m_valores.assign(size_t(nombres.size()), QVariant());
    m_nombres = nombres;
    m_posiciones.clear();
    for (qsizetype i = 0; i < m_nombres.size(); ++i)
        m_posiciones[m_nombres[i]].push_back(int(i));
    m_sqlPreparado = sqlPedido;
    // A prepare event is logged only after a successful preparation.
    if (bitacora())
        bitacora()(EventoSentencia::Prepara, sqlPedido);
}

QStringList Consulta::nombresParametros() const
{
    // Duplicated names are listed once, in order of first appearance.
    QStringList r;
    for (const QString &n : m_nombres)
        if (!r.contains(n))
            r.append(n);
    return r;
}

void Consulta::asigna(const QString &nombre, const QVariant &valor)
{
    // Preparing first ensures the position table exists. The name is accepted in any case and with
    // or without a leading colon.
    prepara();
    // Búsqueda por tabla: un EXECUTE BLOCK puede tener cientos de parámetros
    QString clave = nombre.toUpper();
    if (clave.startsWith(QLatin1Char(':')))
        clave.remove(0, 1);
    const auto it = m_posiciones.constFind(clave);
    if (it == m_posiciones.constEnd())
        error(QStringLiteral("La consulta no tiene el parámetro :%1").arg(nombre));
    // Every occurrence of the name receives the value.
    for (int i : *it)
        m_valores[size_t(i)] = valor;
}

void Consulta::llenaEntrada()
{
    // The buffer is zeroed on every execution, so nothing is left over from earlier values.
    std::fill(m_bufEntrada.begin(), m_bufEntrada.end(), 0);
    unsigned char *buf = m_bufEntrada.data();
    for (size_t i = 0; i < m_parametros.size(); ++i) {
        const Columna &p = m_parametros[i];
        const QVariant &v = i < m_valores.size() ? m_valores[i] : QVariant();
        const QString nombre = i < size_t(m_nombres.size()) ? m_nombres[qsizetype(i)] : QString::number(i + 1);
        // -1 is the null indicator value that Firebird expects.
        short nulo = (v.isNull() || !v.isValid()) ? -1 : 0;
        // Una cadena vacía en un parámetro no textual es NULL
        if (!nulo && v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty()
            && p.tipo != SQL_VARYING && p.tipo != SQL_BLOB)
            nulo = -1;
        std::memcpy(buf + p.despNulo, &nulo, sizeof(short));
        if (nulo)
            continue;
        unsigned char *d = buf + p.desp;
        switch (p.tipo) {
        case SQL_INT64: {
            qint64 x = 0;
            // dec is the number of decimals. Example: the integer 7 sent to scale -2 becomes 700.
            const int dec = -p.escala;
            const int tipo = v.metaType().id();
            if (esMoneda(v)) {
                x = v.value<Moneda>().aEscala(p.escala);
            } else if ((tipo == QMetaType::Double || tipo == QMetaType::Float) && dec <= 4) {
                x = Moneda::deDouble(v.toDouble()).aEscala(p.escala); // a la par, como el dinero
            } else if (tipo == QMetaType::Double || tipo == QMetaType::Float) {
                x = std::llround((long double)v.toDouble() * potencia10(dec));
            } else if (tipo == QMetaType::QString || tipo == QMetaType::QByteArray) {
                const QString s = v.toString().trimmed();
                bool ok = false;
                if (dec <= 4) {
                    const Moneda m = Moneda::deTexto(s, &ok);
                    x = m.aEscala(p.escala);
                } else {
                    const double dv = s.toDouble(&ok);
                    x = std::llround((long double)dv * potencia10(dec));
                }
                // Text that does not parse as a number throws rather than being sent as zero.
                if (!ok)
                    error(QStringLiteral("El parámetro :%1 no es un número: \"%2\"").arg(nombre, s));
            } else {
                bool ok = false;
                x = v.toLongLong(&ok) * potencia10(dec);
                if (!ok)
                    error(QStringLiteral("El parámetro :%1 no es un número").arg(nombre));
            }
            std::memcpy(d, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: {
            bool ok = false;
            double x = esMoneda(v) ? v.value<Moneda>().aDouble() : v.toDouble(&ok);
            if (esMoneda(v))
                ok = true;
            if (!ok)
                error(QStringLiteral("El parámetro :%1 no es un número").arg(nombre));
            std::memcpy(d, &x, sizeof x);
            break;
        }
        case SQL_VARYING: {
            QByteArray b;
            // Byte arrays are sent raw, Moneda as text with 4 decimals, dates in ISO form, and
            // everything else as Windows-1252.
            if (v.metaType().id() == QMetaType::QByteArray)
                b = v.toByteArray();
            else if (esMoneda(v))
                b = v.value<Moneda>().texto(4).toLatin1();
            else if (v.metaType().id() == QMetaType::QDate)
                b = v.toDate().toString(Qt::ISODate).toLatin1();
            else if (v.metaType().id() == QMetaType::QDateTime)
                b = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
            else
                b = FbTexto::aCp1252(v.toString());
            // The limit is in bytes of the declared length. Longer values throw Truncado instead
            // of being cut.
            if (b.size() > qsizetype(p.largo))
                throw ErrorFb(CodigoFb::Truncado,
                              QStringLiteral("El valor del parámetro :%1 excede %2 caracteres").arg(nombre).arg(p.largo));
            const unsigned short largo = static_cast<unsigned short>(b.size());
            // A VARYING value is a 2-byte length followed by the bytes.
            std::memcpy(d, &largo, sizeof largo);
            std::memcpy(d + sizeof largo, b.constData(), size_t(b.size()));
            break;
        }
        case SQL_TYPE_DATE: {
            // Strings are parsed with fechaDeTexto, and an invalid result throws.
            const QDate f = v.metaType().id() == QMetaType::QString ? fechaDeTexto(v.toString()) : v.toDate();
            if (!f.isValid())
                error(QStringLiteral("El parámetro :%1 no es una fecha").arg(nombre));
            const ISC_DATE x = Fb::util()->encodeDate(unsigned(f.year()), unsigned(f.month()), unsigned(f.day()));
            std::memcpy(d, &x, sizeof x);
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime h = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
            if (!h.isValid())
                error(QStringLiteral("El parámetro :%1 no es una hora").arg(nombre));
            // Firebird time fractions are tenths of a millisecond. Example: 12:30:15.250 is
            // encoded with fraction 2500.
            const ISC_TIME x = Fb::util()->encodeTime(unsigned(h.hour()), unsigned(h.minute()), unsigned(h.second()),
                                                      unsigned(h.msec()) * 10);
            std::memcpy(d, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            QDateTime t;
            // A date alone becomes midnight. A string is tried as ISO with milliseconds and then
            // as a plain date at midnight.
            if (v.metaType().id() == QMetaType::QDate)
                t = QDateTime(v.toDate(), QTime(0, 0));
            else if (v.metaType().id() == QMetaType::QString) {
                t = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
                if (!t.isValid())
                    t = QDateTime(fechaDeTexto(v.toString()), QTime(0, 0));
            } else
                t = v.toDateTime();
            if (!t.isValid())
                error(QStringLiteral("El parámetro :%1 no es una fecha y hora").arg(nombre));
            ISC_TIMESTAMP x;
            x.timestamp_date = Fb::util()->encodeDate(unsigned(t.date().year()), unsigned(t.date().month()),
                                                      unsigned(t.date().day()));
            x.timestamp_time = Fb::util()->encodeTime(unsigned(t.time().hour()), unsigned(t.time().minute()),
                                                      unsigned(t.time().second()), unsigned(t.time().msec()) * 10);
            std::memcpy(d, &x, sizeof x);
            break;
        }
        case SQL_BOOLEAN: {
            unsigned char x = 0;
            if (v.metaType().id() == QMetaType::QString) {
                const QString s = v.toString().trimmed().toUpper();
                // Only "S", "1", "TRUE", "SI" and "SÍ" are true, compared after trimming and
                // uppercasing. Any other string, "N" included, is false.
                x = (s == QLatin1String("S") || s == QLatin1String("1") || s == QLatin1String("TRUE")
                     || s == QLatin1String("SI") || s == QLatin1String("SÍ")) ? 1 : 0;
            } else
                x = v.toBool() ? 1 : 0;
            *d = x;
            break;
        }
        case SQL_BLOB: {
            const QByteArray b = v.metaType().id() == QMetaType::QByteArray ? v.toByteArray()
                                                                            : FbTexto::aCp1252(v.toString());
            Fb::Estado est;
            ISC_QUAD id{};
            // A new blob is created in the query's transaction on every execution and written in
            // chunks of at most 32000 bytes. Only its id goes into the buffer.
            IBlob *blob = m_conexion->atadura()->createBlob(est.w(), m_trans->interfaz(), &id, 0, nullptr);
            if (est.hayError())
                m_conexion->lanza(est);
            for (qsizetype pos = 0; pos < b.size() && !est.hayError(); pos += 32000) {
                const qsizetype trozo = qMin<qsizetype>(32000, b.size() - pos);
                blob->putSegment(est.w(), unsigned(trozo), b.constData() + pos);
            }
            if (!est.hayError())
                blob->close(est.w()); // con éxito suelta la interfaz
            if (est.hayError()) {
                blob->release();
                m_conexion->lanza(est);
            }
            std::memcpy(d, &id, sizeof id);
            break;
        }
        default:
            // Parameters left as SQL_NULL carry only their null indicator.
            break;
        }
    }
}

void Consulta::ejecuta()
{
    // prepara does nothing when the text is unchanged, and cierra drops any cursor left open by a
    // previous run.
    prepara();
    cierra();
    if (bitacora())
        bitacora()(EventoSentencia::Ejecuta, m_sql);
    m_filas = 0;
    ITransaction *tra = m_trans->interfaz();
    llenaEntrada();
    // When there are no parameters, null metadata and a null buffer are passed.
    IMessageMetadata *entrada = m_parametros.empty() ? nullptr : m_metaEntrada;
    void *bufEntrada = m_parametros.empty() ? nullptr : m_bufEntrada.data();
    Fb::Estado est;
    if (m_tipoSentencia & IStatement::FLAG_HAS_CURSOR) {
        IResultSet *rs = m_stmt->openCursor(est.w(), tra, entrada, bufEntrada, m_metaSalida, 0);
        if (est.hayError())
            m_conexion->lanza(est);
        m_cursor = rs;
        // The transaction number is recorded so that siguiente can detect that the transaction
        // ended or restarted. The first row is fetched at once, so campo can read it right after
        // ejecuta.
        m_numeroTrans = m_trans->numero();
        siguiente();
    } else {
        // Statements without a cursor that still return columns, such as EXECUTE PROCEDURE or
        // RETURNING, write their single row into m_bufSalida.
        const bool conSalida = !m_campos.empty();
        m_stmt->execute(est.w(), tra, entrada, bufEntrada, conSalida ? m_metaSalida : nullptr,
                        conSalida ? m_bufSalida.data() : nullptr);
        if (est.hayError())
            m_conexion->lanza(est);
        m_filas = qint64(m_stmt->getAffectedRecords(est.w()));
        est.limpia();
        m_hayFila = conSalida;
        // UPDATE/DELETE ... RETURNING que no encontró fila: salida nula, no una fila
        if (m_cambiaFilas && m_filas == 0)
            m_hayFila = false;
        // When m_actualizacion is set, the transaction is committed right after a statement
        // without a cursor. For cursors this happens in cierra.
        if (m_actualizacion)
            m_trans->confirma();
    }
}

bool Consulta::siguiente()
{
    if (!m_cursor) {
        m_hayFila = false;
        return false;
    }
    // If the transaction is gone, inactive or restarted, the cursor is abandoned without a server
    // call and an error is thrown.
    if (!m_trans || !m_trans->activa() || m_trans->numero() != m_numeroTrans) {
        liberaCursor();
        error(QStringLiteral("El cursor se cerró al terminar su transacción"));
    }
    Fb::Estado est;
    const int r = m_cursor->fetchNext(est.w(), m_bufSalida.data());
    if (est.hayError()) {
        m_hayFila = false;
        liberaCursor();
        m_conexion->lanza(est);
    }
    m_hayFila = r == IStatus::RESULT_OK;
    // At the end of the data the cursor is closed, so every later call returns false.
    if (!m_hayFila)
        cierra();
    return m_hayFila;
}

void Consulta::cierra()
{
    m_hayFila = false;
    if (!m_cursor)
        return;
    // The cursor is closed on the server only while its own transaction is still active. Otherwise
    // the interface is just released.
    if (m_conexion && m_trans && m_trans->activa() && m_trans->numero() == m_numeroTrans) {
        Fb::Estado est;
        m_cursor->close(est.w()); // con éxito suelta la interfaz
        if (est.hayError())
            m_cursor->release();
        m_cursor = nullptr;
        if (m_actualizacion)
            m_trans->confirma();
    } else {
        liberaCursor();
    }
}

void Consulta::liberaCursor() noexcept
{
    if (m_cursor) {
        m_cursor->release();
        m_cursor = nullptr;
    }
    m_hayFila = false;
}

void Consulta::liberaSentencia() noexcept
{
    // With a lost connection the pointers are dropped without release, because any call could
    // hang.
    if (m_conexion && m_conexion->sinRed()) {
        // Conexión perdida: cursor y sentencia se abandonan sin llamar al servidor
        m_cursor = nullptr;
        m_stmt = nullptr;
    }
    if (m_cursor) {
        if (m_conexion && m_trans && m_trans->activa() && m_trans->numero() == m_numeroTrans) {
            Fb::Estado est;
            m_cursor->close(est.w());
            if (est.hayError())
                m_cursor->release();
            m_cursor = nullptr;
        }
        liberaCursor();
    }
    m_hayFila = false;
    if (m_metaEntrada) {
        m_metaEntrada->release();
        m_metaEntrada = nullptr;
    }
    if (m_metaSalida) {
        m_metaSalida->release();
        m_metaSalida = nullptr;
    }
    if (m_stmt) {
        Fb::Estado est;
        m_stmt->free(est.w()); // con éxito suelta la interfaz
        if (est.hayError())
            m_stmt->release();
        m_stmt = nullptr;
    }
    // Clearing the prepared text forces the next prepara to prepare again. m_nombres and m_valores
    // are kept so that prepara can preserve the assigned values.
    m_sqlPreparado.clear();
    m_posiciones.clear();
    m_parametros.clear();
    m_campos.clear();
    m_indiceCampos.clear();
}

void Consulta::liberaFb() noexcept { liberaSentencia(); }

void Consulta::olvidaTransaccion(Transaccion *t) noexcept
{
    if (t != m_trans)
        return;
    // Called while the transaction is still active, so the cursor can still be closed on the
    // server. Afterwards m_trans is null and exigeConexion throws.
    if (m_cursor && m_conexion && t->activa() && t->numero() == m_numeroTrans) {
        Fb::Estado est;
        m_cursor->close(est.w());
        if (est.hayError())
            m_cursor->release();
        m_cursor = nullptr;
    }
    liberaCursor();
    m_trans = nullptr;
}

void Consulta::olvidaConexion() noexcept
{
    // The query remains usable only as an object: every later operation throws SinConexion.
    liberaSentencia();
    m_conexion = nullptr;
    m_trans = nullptr; // su transacción también queda sin conexión
}

QString Consulta::nombreCampo(int i) const { return columna(i).nombre; }

// The lookup is case-insensitive and returns -1 when the field is absent.
int Consulta::indiceCampo(const QString &nombre) const { return m_indiceCampos.value(nombre.toUpper(), -1); }

CampoFb Consulta::campo(int i) const
{
    // The index is validated here, and this throws if it is out of range. CampoFb keeps only this
    // query and the index, so it reads whatever row is current when it is used.
    columna(i);
    return CampoFb(this, i);
}

CampoFb Consulta::campo(const QString &nombre) const
{
    const int i = indiceCampo(nombre);
    if (i < 0)
        error(QStringLiteral("La consulta no tiene el campo %1").arg(nombre));
    return CampoFb(this, i);
}

const Consulta::Columna &Consulta::columna(int i) const
{
    if (i < 0 || size_t(i) >= m_campos.size())
        error(QStringLiteral("La consulta no tiene el campo número %1").arg(i));
    return m_campos[size_t(i)];
}

const unsigned char *Consulta::dato(int i) const
{
    const Columna &c = columna(i);
    if (!m_hayFila)
        error(QStringLiteral("No hay fila actual para leer el campo %1").arg(c.nombre));
    // The result points into the output buffer, which the next fetch or execution overwrites.
    return m_bufSalida.data() + c.desp;
}

QByteArray Consulta::leeBlob(int i) const
{
    ISC_QUAD id;
    // The blob id is taken from the current row, so this throws when there is no row.
    std::memcpy(&id, dato(i), sizeof id);
    exigeConexion();
    Fb::Estado est;
    IBlob *blob = m_conexion->atadura()->openBlob(est.w(), m_trans->interfaz(), &id, 0, nullptr);
    if (est.hayError())
        m_conexion->lanza(est);
    QByteArray r;
    char buf[32768];
    for (;;) {
        unsigned leidos = 0;
        const int res = blob->getSegment(est.w(), sizeof buf, buf, &leidos);
        if (est.hayError())
            break;
        // Segments are appended until the result is neither OK nor SEGMENT, which marks the end of
        // the blob.
        if (res == IStatus::RESULT_OK || res == IStatus::RESULT_SEGMENT)
            r.append(buf, leidos);
        else
            break;
    }
    if (!est.hayError())
        blob->close(est.w());
    // A read or close failure releases the blob and throws through lanza.
    if (est.hayError()) {
        blob->release();
        m_conexion->lanza(est);
    }
    return r;
}
