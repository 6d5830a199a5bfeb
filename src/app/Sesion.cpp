/*
 * Holds the session's connections and transactions and a set of helpers built on them. Conectar
 * turns connection exceptions into a result carrying text and a title. Tfdatos, the settings
 * registry and the shared queries are created on first use. desconectaTodo frees them before it
 * commits and closes the connections. The version and schema checks query the session bases, and a
 * rejected version ends the program through the terminator.
 */
#include "app/Sesion.h"

#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/Registro.h"
#include "db/datos.h"
#include "db/fbError.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
constexpr qint64 kUsuarioOClave = 335544472;
} // namespace

QString UsuarioLimpio(const QString &texto)
{
    return QuitaBlancos(texto);
}

void PonParametrosErp(Conexion &base, const QString &usuario, const QString &clave)
{
    base.setJuegoCaracteres(QStringLiteral("NONE"));
    base.setUsuario(usuario);
    base.setClave(clave);
    base.setRol(QStringLiteral("USUARIO_MICROSIP"));
}

ResultadoConexion Conectar(Conexion &base, Transaccion *deshacer)
{
    ResultadoConexion r;
    try {
        base.conecta();
        return r;
    } catch (const ErrorFb &e) {
        // A rollback error is ignored so that the original connection error is the one reported.
        if (deshacer && deshacer->activa()) {
            try {
                deshacer->deshace();
            } catch (const ErrorFb &) {
                // Sólo falla con la conexión perdida: el servidor ya la deshizo
            }
        }
        r.ok = false;
        // The kUsuarioOClave code gets a fixed message. Any other nonzero code shows the number
        // with its text. Code 0 is reported as a notice with esError cleared.
        if (e.codigo() == kUsuarioOClave) {
            r.texto = QStringLiteral("El nombre de usuario o contraseña no es válido");
            r.titulo = QStringLiteral("Error de datos");
        } else if (e.codigo() != 0) {
            r.texto = QStringLiteral("Error ") + QString::number(e.codigo()) + QStringLiteral("\r") + e.texto();
            r.titulo = QStringLiteral("Error de datos");
        } else {
            r.texto = QStringLiteral("Ocurrió un error al conectarse a la base de datos:\r") + e.texto();
            r.titulo = TituloAviso();
            r.esError = false;
        }
    } catch (const std::exception &e) {
        r.ok = false;
        r.texto = QStringLiteral("Ocurrió un error al conectarse a la base de datos:\r") + QString::fromLocal8Bit(e.what());
        r.titulo = TituloAviso();
        r.esError = false;
    }
    return r;
}

Sesion::Sesion()
{
    // The default terminator only queues the exit, so the current call chain finishes first.
    // terminaPrograma sets m_terminado before calling it.
    m_terminador = [] {
        // Sale del ciclo de eventos en cuanto se pueda
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    };
}

Sesion::~Sesion()
{
    // Tfdatos is released first so its queries are gone before the connections close.
    m_datos.reset(); // sus consultas antes que la base
    desconectaTodo();
}

Tfdatos &Sesion::datos()
{
    if (!m_datos) {
        m_datos = std::make_unique<Tfdatos>();
        m_datos->ponBase(fbDatabase, fbViewTrans);
    }
    return *m_datos;
}

void Sesion::desconectaTodo(QStringList *perdidas)
{
    // Queries and helpers are dropped before the transactions are committed and the connections
    // are closed.
    m_qQuery.reset();
    m_qGen.reset();
    m_consultas.clear();
    m_registro.reset();
    if (m_datos)
        m_datos->quitaBase(fbDatabase);
    confirmaPendientes(perdidas);
    fbDatabase.desconecta();
    fbMetadatos.desconecta();
    fbConfig.desconecta();
}

void Sesion::confirmaPendientes(QStringList *perdidas)
{
    // Commits each active transaction. When a commit fails, its text goes into perdidas, if given,
    // and the transaction is rolled back.
    for (Transaccion *t : {&fbUpdateTrans, &fbViewTrans, &fbConfigTrans, &fbMetaTrans}) {
        try {
            if (t->activa())
                t->confirma();
        } catch (const ErrorFb &e) {
            // Lo que no se pudo confirmar se deshace, y quien cierra lo dice al usuario
            if (perdidas)
                perdidas->append(e.texto());
            try {
                t->deshace();
            } catch (const ErrorFb &) {
                // Sólo con la conexión perdida: el servidor ya la deshizo
            }
        }
    }
}

RegistroAjustes &Sesion::registro()
{
    if (!m_registro)
        m_registro = std::make_unique<RegistroAjustes>(fbDatabase, fbUpdateTrans);
    return *m_registro;
}

QString Sesion::ajuste(const QString &nombre)
{
    return registro().lee(QStringLiteral("Etiquetas"), nombre);
}

Consulta *Sesion::creaQuery(bool vista, const QString &nombre, Conexion *conn)
{
    Q_UNUSED(nombre);
    // Each session base is paired with its default transaction, and fbDatabase picks view or
    // update by 'vista'. Any other connection gives null. The session owns the query until
    // desconectaTodo.
    Conexion &c = conn ? *conn : fbDatabase;
    Transaccion *t = nullptr;
    if (&c == &fbDatabase)
        t = vista ? &fbViewTrans : &fbUpdateTrans;
    else if (&c == &fbConfig)
        t = &fbConfigTrans;
    else if (&c == &fbMetadatos)
        t = &fbMetaTrans;
    else
        return nullptr; // sólo las bases de la sesión tienen transacciones por omisión
    auto q = std::make_unique<Consulta>(c, *t);
    q->ponActualizacion(!vista);
    m_consultas.push_back(std::move(q));
    return m_consultas.back().get();
}

qint64 Sesion::GetNextID(const QString &tabla, int suma)
{
    fbUpdateTrans.inicia();
    fbViewTrans.inicia();
    const QString gen = QStringLiteral("gen_tlv_") + QuitaBlancos(tabla);
    if (!m_qGen) {
        m_qGen = std::make_unique<Consulta>(fbDatabase, fbUpdateTrans);
        m_qGen->ponActualizacion(true);
    }
    try {
        m_qGen->setSql(QStringLiteral("select gen_id(") + gen + QLatin1Char(',') + QString::number(suma) +
                       QStringLiteral(") from rdb$database"));
        m_qGen->ejecuta();
        const qint64 v = m_qGen->campo(0).entero();
        m_qGen->cierra();
        // gen_id with 0 only reads the current value, so the next one is value + 1. A positive
        // step already returns the new value. For example, at 41, a step of 0 gives 42 and a step
        // of 1 also gives 42.
        return suma == 0 ? v + 1 : v;
    } catch (const ErrorFb &) {
        // Any ErrorFb from the read creates the generator. With a positive step it is set to 1,
        // the update transaction is committed, and 1 is returned.
        m_qGen->cierra();
        m_qGen->setSql(QStringLiteral("CREATE GENERATOR ") + gen);
        m_qGen->ejecuta();
        if (suma > 0) {
            m_qGen->setSql(QStringLiteral("SET GENERATOR ") + gen + QStringLiteral(" TO 1"));
            m_qGen->ejecuta();
        }
        fbUpdateTrans.confirma();
        return 1;
    }
}

bool Sesion::ExisteTabla(const QString &nombre)
{
    if (!m_qQuery)
        m_qQuery = std::make_unique<Consulta>(fbDatabase, fbViewTrans);
    Consulta &q = *m_qQuery;
    q.setSql(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name=:n"));
    // The name is compared in uppercase.
    q.asigna(QStringLiteral("n"), QuitaBlancos(nombre).toUpper());
    q.ejecuta();
    const bool hay = q.campo(0).entero() > 0;
    q.cierra();
    return hay;
}

bool Sesion::VersionErpValida()
{
    Consulta q(fbMetadatos, fbMetaTrans);
    q.setSql(QStringLiteral(
        "SELECT substring(max(v.version_sis) from 1 for 3), max(v.version_sis) version FROM versiones_sis v "
        "JOIN sistemas s on s.sistema_id = v.sistema_id WHERE s.nombre = 'Microsip - Administración'"));
    q.ejecuta();
    QString principal = q.eof() ? QString() : q.campo(0).texto().trimmed();
    QString version = q.eof() ? QString() : q.campo(1).texto().trimmed();
    q.cierra();
    // Sin renglón de versión de "Microsip - Administración" cuenta como versión 0 (soportada)
    if (principal.isEmpty() && version.isEmpty()) {
        principal = QStringLiteral("0");
        version = QStringLiteral("00000");
    }
    bool ok = false;
    const int numero = principal.toInt(&ok);
    // Builds the dotted version text, so "12345" becomes "1.23.45". The fallback "00000" becomes
    // "0.00.0".
    VersionErp = version.left(1) + QLatin1Char('.') + version.mid(1, 2) + QLatin1Char('.') +
                 QString::number(version.mid(3, 2).toInt());
    // A non-numeric leading part fails, as does a number above 720.
    return ok && numero <= 720;
}

bool Sesion::VerificaBD(bool quiet)
{
    // A rejected ERP version shows its message and ends the program even when 'quiet' is set.
    if (!VersionErpValida()) {
        Mensaje(QStringLiteral("Etiquetas Tolvanas 2024 no es compatible con la versión de Microsip ") + VersionErp,
                TituloAviso(), MsjInformacion);
        terminaPrograma();
        return false;
    }
    if (ExisteTabla(QStringLiteral("TLV_REGISTRO"))) {
        QString v;
        try {
            registro().ValorRegistro({}, {}, {}, QStringLiteral("Etiquetas_DB"), v, true);
        } catch (const ErrorFb &) {
            // A read error counts as version "0", which leads to the update message.
            v = QStringLiteral("0");
        }
        if (v == QStringView(kVersionEsquema))
            return true;
        if (!quiet) {
            // The stored value and kVersionEsquema are compared as text.
            if (v > QStringView(kVersionEsquema))
                Mensaje(QStringLiteral("La base de datos no es compatible, debe actualizar el sistema Tolvani"),
                        TituloAviso(), MsjInformacion);
            else
                Mensaje(QStringLiteral("Es necesario actualizar la base de datos para continuar"), TituloAviso(),
                        MsjInformacion);
        }
        return false;
    }
    if (!quiet)
        Mensaje(QStringLiteral("Es necesario actualizar la base de datos para continuar"), TituloAviso(),
                MsjInformacion);
    return false;
}

void Sesion::terminaPrograma()
{
    m_terminado = true;
    if (m_terminador)
        m_terminador();
}
