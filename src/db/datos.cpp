/*
 * The constructor sets up the fields of the two in-memory tables and opens them. Database work
 * needs a base attached with ponBase. Each Consulta is built lazily by consulta on the current
 * connection and read transaction, and is discarded by ponBase or quitaBase, so a new base gets
 * fresh statements. Calling precios_empresa or a Verifica method with no base attached throws
 * ErrorFb from consulta.
 */
#include "db/datos.h"

#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"

Tfdatos::Tfdatos()
{
    mPreciosEmpresa.agregaCampo(QStringLiteral("ID"), TipoCampo::Entero);
    mPreciosEmpresa.agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 50);
    mPreciosEmpresa.abre();

    mCmpPrecios.agregaCampo(QStringLiteral("precio_empresa_id"), TipoCampo::Entero);
    mCmpPrecios.agregaCampo(QStringLiteral("nombre"), TipoCampo::Texto, 15);
    mCmpPrecios.agregaCampo(QStringLiteral("ut_sugerida"), TipoCampo::Real);
    mCmpPrecios.agregaCampo(QStringLiteral("Inc"), TipoCampo::Booleano);
    mCmpPrecios.ponValorInicial(QStringLiteral("Inc"), false);
    mCmpPrecios.abre();
}

Tfdatos::~Tfdatos() = default;

void Tfdatos::ponBase(Conexion &conexion, Transaccion &lectura)
{
    // Consultas nuevas: las anteriores pudieron quedar sin conexión al cerrar la sesión
    Query.reset();
    m_qTabla.reset();
    m_qSP.reset();
    m_conexion = &conexion;
    m_lectura = &lectura;
}

void Tfdatos::quitaBase(const Conexion &conexion)
{
    // Connections other than the current one are ignored, so closing an unrelated session keeps
    // this base attached.
    if (m_conexion != &conexion)
        return;
    Query.reset();
    m_qTabla.reset();
    m_qSP.reset();
    m_conexion = nullptr;
    m_lectura = nullptr;
}

Consulta &Tfdatos::consulta(std::unique_ptr<Consulta> &q)
{
    if (!m_conexion)
        throw ErrorFb(CodigoFb::Interno, QStringLiteral("El módulo de datos no tiene base de datos"));
    if (!q)
        q = std::make_unique<Consulta>(*m_conexion, *m_lectura);
    return *q;
}

void Tfdatos::precios_empresa()
{
    Consulta &q = consulta(Query);
    // Closing and reopening empties the table before it is refilled.
    mPreciosEmpresa.cierra();
    mPreciosEmpresa.abre();
    q.cierra();
    q.setSql(QStringLiteral("SELECT precio_empresa_id, nombre, posicion FROM precios_empresa"));
    // Notices are suspended while rows are added. On any error they are resumed and the query
    // closed before rethrowing, so the table is never left silent. The posicion column is selected
    // but not stored.
    mPreciosEmpresa.suspendeAvisos();
    try {
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            mPreciosEmpresa.agrega();
            mPreciosEmpresa.asigna(0, q.campo(0).entero());
            mPreciosEmpresa.asigna(1, q.campo(1).texto());
            mPreciosEmpresa.graba();
        }
    } catch (...) {
        mPreciosEmpresa.reanudaAvisos();
        q.cierra();
        throw;
    }
    mPreciosEmpresa.reanudaAvisos();
    q.cierra();
    mPreciosEmpresa.primero();
}

bool Tfdatos::cuenta(std::unique_ptr<Consulta> &consultaPrueba, const QString &sql, const QString &parametro,
                     const QString &valor)
{
    Consulta &q = consulta(consultaPrueba);
    q.cierra();
    q.setSql(sql);
    q.asigna(parametro, valor);
    try {
        q.ejecuta();
    } catch (...) {
        q.cierra();
        throw;
    }
    // No row, or a count of 0, gives false.
    const bool hay = !q.eof() && q.campo(0).entero() > 0;
    q.cierra();
    return hay;
}

bool Tfdatos::VerificaTabla(const QString &T)
{
    return cuenta(m_qTabla, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :T"),
                  QStringLiteral("T"), T);
}

bool Tfdatos::VerificaSP(const QString &SP)
{
    return cuenta(m_qSP, QStringLiteral("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :S"),
                  QStringLiteral("S"), SP);
}
