/*
 * Brings the add-on's own schema in the company database up to the version compiled into
 * EsquemaSql, and creates the report folders in the configuration database. ejecuta is the only
 * entry point: it reads the stored version, runs the five scripts and the extras inside the shared
 * update transaction, checks the catalog for every required object, and writes the version key
 * only when nothing is missing. Statement failures do not stop the run; they are counted in
 * m_errores and sent through the optional log callback. Objects that already existed are not
 * counted as failures, so the whole install can be run again on a database that is already
 * current.
 */
#include "db/InstaladorEsquema.h"

#include "db/EsquemaSql.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"

#include <QSet>

InstaladorEsquema::InstaladorEsquema(Conexion &empresa, Transaccion &actualizacion, RegistroAjustes &registro,
                                     Conexion *config, Transaccion *configTrans)
    : m_empresa(empresa)
    , m_actualizacion(actualizacion)
    , m_registro(registro)
    , m_config(config)
    , m_configTrans(configTrans)
{
}

void InstaladorEsquema::registra(const QString &texto)
{
    if (m_bitacora)
        m_bitacora(texto);
}

bool InstaladorEsquema::yaExiste(qint64 codigo, const QString &texto)
{
    // These two server codes and the three message texts are treated as "the object or row was
    // already there", which lets scripts without IF NOT EXISTS be rerun without noise.
    if (codigo == 335544665 || codigo == 335544349) // clave o índice único repetido
        return true;
    // Columna que ya estaba: el servidor lo informa como clave repetida en RDB$RELATION_FIELDS
    return texto.contains(QLatin1String("already exists"), Qt::CaseInsensitive)
           || texto.contains(QLatin1String("second PRIMARY KEY"), Qt::CaseInsensitive)
           || texto.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY constraint"), Qt::CaseInsensitive);
}

QString InstaladorEsquema::versionActual()
{
    Consulta q(m_empresa, m_actualizacion);
    // Without the settings table the registry cannot be read at all, so its absence is reported as
    // an empty version instead of an error.
    q.setSql(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = 'TLV_REGISTRO'"));
    q.ejecuta();
    const bool hay = q.campo(0).entero() > 0;
    q.cierra();
    if (!hay)
        return {};
    try {
        QString v;
        // A read failure yields "0" rather than propagating. Both "" and "0" compare below
        // "000024" in ejecuta, so an unreadable or new database is still installed.
        m_registro.ValorRegistro({}, {}, {}, QStringLiteral("Etiquetas_DB"), v, true);
        return v;
    } catch (const ErrorFb &) {
        return QStringLiteral("0");
    }
}

void InstaladorEsquema::ejecutaGuion(const QString &texto, const QString &hecho)
{
    try {
        // Reuses the caller's update transaction if it is already open; otherwise starts one so
        // that each script commits on its own.
        if (!m_actualizacion.activa())
            m_actualizacion.inicia();
        Script s(m_empresa);
        s.setTexto(texto);
        // With continue-after-error, one bad statement does not abort the script; each result goes
        // to the callback below instead.
        s.setContinuaTrasError(true);
        s.setAlEjecutar([this](const ResultadoSentenciaFb &r) {
            // Lo que ya existía se salta en silencio; cualquier otro fallo queda en la bitácora
            if (!r.ok && !yaExiste(r.codigo, r.error)) {
                ++m_errores;
                registra(QStringLiteral("Error en la sentencia: %1\n%2").arg(r.sentencia.simplified(), r.error));
            }
        });
        s.ejecuta();
        // The script may have ended the transaction itself, so it is committed only if still
        // active.
        if (m_actualizacion.activa())
            m_actualizacion.confirma();
    } catch (const ErrorFb &e) {
        try {
            m_actualizacion.deshace();
        } catch (const ErrorFb &) {
            // conexión perdida: no quedó nada que deshacer
        }
        // A thrown error counts as one failure however many statements were left unrun.
        ++m_errores;
        registra(e.texto());
    }
    // The completion line is logged whether the script succeeded or threw.
    registra(hecho);
}

void InstaladorEsquema::ejecutaExtras()
{
    // Objetos propios fuera de la versión que revisan las otras estaciones; sin renglón en la
    // bitácora salvo un fallo real
    try {
        if (!m_actualizacion.activa())
            m_actualizacion.inicia();
        Script s(m_empresa);
        s.setTexto(EsquemaSql::Extras());
        s.setContinuaTrasError(true);
        // Extras failures set only this local flag, not m_errores, so they do not change the error
        // count in the summary. They do not block the main version key either.
        bool falla = false;
        s.setAlEjecutar([this, &falla](const ResultadoSentenciaFb &r) {
            if (!r.ok && !yaExiste(r.codigo, r.error)) {
                falla = true;
                registra(QStringLiteral("Error en la sentencia: %1\n%2").arg(r.sentencia.simplified(), r.error));
            }
        });
        s.ejecuta();
        if (m_actualizacion.activa())
            m_actualizacion.confirma();
        // The extras version key is written only after a run with no real failure; a thrown error
        // skips it as well.
        if (!falla) {
            QString v = EsquemaSql::VersionExtras;
            m_registro.ValorRegistro({}, {}, {}, EsquemaSql::ClaveVersionExtras, v, false);
        }
    } catch (const ErrorFb &e) {
        try {
            m_actualizacion.deshace();
        } catch (const ErrorFb &) {
        }
        registra(e.texto());
    }
}

void InstaladorEsquema::creaCarpetasReportes()
{
    // Both the connection and its transaction are required; with either one null the folders are
    // skipped silently.
    if (!m_config || !m_configTrans)
        return;
    try {
        if (!m_configTrans->activa())
            m_configTrans->inicia();
        Consulta busca(*m_config, *m_configTrans);
        busca.setSql(QStringLiteral("SELECT folder_id FROM rb_folder WHERE name = :name and parent_id = :parent_id"));
        Consulta alta(*m_config, *m_configTrans);
        alta.setSql(QStringLiteral("INSERT INTO rb_folder (name, parent_id) VALUES (:name, :parent_id)"));
        // Find-or-create. It looks the folder up by name and parent and returns its id. If the
        // folder is missing, it inserts it and looks again. After two lookups that both miss (with
        // an insert after each), it throws, and the rollback below undoes every folder from this
        // call.
        const auto carpeta = [&](const QString &nombre, qint64 padre) {
            for (int intento = 0; intento < 2; ++intento) {
                busca.asigna(QStringLiteral("name"), nombre);
                busca.asigna(QStringLiteral("parent_id"), padre);
                busca.ejecuta();
                const bool hay = !busca.eof() && !busca.campo(0).esNulo();
                const qint64 id = hay ? busca.campo(0).entero() : 0;
                busca.cierra();
                if (hay)
                    return id;
                alta.asigna(QStringLiteral("name"), nombre);
                alta.asigna(QStringLiteral("parent_id"), padre);
                alta.ejecuta();
            }
            throw ErrorFb(CodigoFb::Interno, QStringLiteral("No se encontró la carpeta %1").arg(nombre));
        };
        // Parent 0 makes this the root folder; the next two nest under it, giving a three-level
        // path.
        const qint64 f1 = carpeta(QStringLiteral("Tolvanix"), 0);
        const qint64 f2 = carpeta(QStringLiteral("Traspasos"), f1);
        carpeta(QStringLiteral("Formas"), f2);
        // One commit for all three folders: either the whole path exists afterwards or none of the
        // new ones do.
        m_configTrans->confirma();
    } catch (const ErrorFb &e) {
        try {
            m_configTrans->deshace();
        } catch (const ErrorFb &) {
            // conexión perdida: no quedó nada que deshacer
        }
        registra(QStringLiteral("Error al crear las carpetas para los reportes:"));
        registra(e.texto());
    }
}

QStringList InstaladorEsquema::objetosFaltantes()
{
    using T = EsquemaSql::Objeto::Tipo;
    // Todos los objetos propios existentes, en una sola consulta, marcados por su tipo
    Transaccion t(m_empresa);
    Consulta q(m_empresa, t);
    // Each row is a type prefix plus the trimmed catalog name, because system-table names are
    // padded. A column becomes "C:TABLE.FIELD". Mixing the types in one set keeps, for example, a
    // table and an index with the same name apart.
    q.setSql(QStringLiteral(
        "select 'T:' || trim(rdb$relation_name) from rdb$relations where rdb$relation_name starting with 'TLV_'"
        " union all select 'G:' || trim(rdb$generator_name) from rdb$generators"
        "  where rdb$generator_name starting with 'GEN_TLV_'"
        " union all select 'P:' || trim(rdb$procedure_name) from rdb$procedures"
        "  where rdb$procedure_name starting with 'TLV_'"
        " union all select 'D:' || trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_name starting with 'TR_TLV_'"
        " union all select 'I:' || trim(rdb$index_name) from rdb$indices where rdb$index_name starting with 'TLV_'"
        " union all select 'C:' || trim(rdb$relation_name) || '.' || trim(rdb$field_name) from rdb$relation_fields"
        "  where rdb$relation_name starting with 'TLV_'"));
    QSet<QString> existentes;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        existentes.insert(q.campo(0).texto());
    q.cierra();
    t.confirma();

    QStringList faltan;
    for (const EsquemaSql::Objeto &o : EsquemaSql::ObjetosRequeridos()) {
        QString clave;
        switch (o.tipo) {
        case T::Tabla: clave = QStringLiteral("T:") + o.nombre; break;
        case T::Generador: clave = QStringLiteral("G:") + o.nombre; break;
        case T::Procedimiento: clave = QStringLiteral("P:") + o.nombre; break;
        case T::Disparador: clave = QStringLiteral("D:") + o.nombre; break;
        case T::Indice: clave = QStringLiteral("I:") + o.nombre; break;
        // Keys are compared exactly, so the required names must match the catalog text, including
        // case.
        case T::Columna: clave = QStringLiteral("C:") + o.tabla + QLatin1Char('.') + o.nombre; break;
        }
        if (!existentes.contains(clave))
            faltan << (o.tipo == T::Columna ? o.tabla + QLatin1Char('.') + o.nombre : o.nombre);
    }
    return faltan;
}

InstaladorEsquema::Resultado InstaladorEsquema::ejecuta()
{
    m_faltantes.clear();
    m_errores = 0;
    // QString comparison is lexicographic, so this relies on fixed-width zero-padded versions.
    // "000025" rejects; "", "0" and "000024" proceed. A rejected run logs nothing and touches
    // nothing.
    if (versionActual() > EsquemaSql::VersionEsquema)
        return Resultado::Rechazado;

    registra(QStringLiteral("Inicia"));
    // The order matters: data, indices and the later scripts rely on the tables created first.
    ejecutaGuion(EsquemaSql::Tablas(), QStringLiteral(" - Se crearon las tablas"));
    ejecutaGuion(EsquemaSql::Datos(), QStringLiteral(" - Se insertaron los datos"));
    ejecutaGuion(EsquemaSql::Indices(), QStringLiteral(" - Se crearon los índices"));
    ejecutaGuion(EsquemaSql::Procedimientos(), QStringLiteral(" - Se crearon los procedimientos"));
    ejecutaGuion(EsquemaSql::Permisos(), QStringLiteral(" - Se dieron permisos"));
    registra(QString());
    registra(QStringLiteral("* Terminado *"));
    creaCarpetasReportes();
    ejecutaExtras();

    // La versión solo se escribe cuando el esquema quedó completo
    m_faltantes = objetosFaltantes();
    // Example: 0 gives "sin errores", 1 the singular text, and 3 gives "3 sentencias con error
    // (arriba)".
    const QString errores = m_errores == 0 ? QStringLiteral("sin errores")
                            : m_errores == 1 ? QStringLiteral("1 sentencia con error (arriba)")
                                             : QStringLiteral("%1 sentencias con error (arriba)").arg(m_errores);
    if (!m_faltantes.isEmpty()) {
        registra(QStringLiteral("No se encontraron estos objetos: %1").arg(m_faltantes.join(QStringLiteral(", "))));
        registra(QStringLiteral("La versión de la base de datos no se actualizó"));
        registra(QStringLiteral("Resumen: el esquema quedó incompleto, faltan %1 de %2 objetos; %3. Revise que la base "
                                "sea de la versión del ERP que se usa y vuelva a actualizar.")
                     .arg(m_faltantes.size())
                     .arg(EsquemaSql::ObjetosRequeridos().size())
                     .arg(errores));
        return Resultado::Incompleto;
    }
    QString v = EsquemaSql::VersionEsquema;
    m_registro.ValorRegistro({}, {}, {}, QStringLiteral("Etiquetas_DB"), v, false);
    registra(QStringLiteral("Resumen: la base de datos quedó en la versión %1 con sus %2 objetos; %3.")
                 .arg(EsquemaSql::VersionEsquema)
                 .arg(EsquemaSql::ObjetosRequeridos().size())
                 .arg(errores));
    return Resultado::Instalado;
}
