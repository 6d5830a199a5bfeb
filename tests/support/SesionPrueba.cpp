/*
 * Builds database sessions for tests against a test ERP. instalaEsquema connects to a company
 * database, and to the configuration database when one is given, then runs the schema installer.
 * It returns an error text, or an empty string on success. abre can install the schema first, then
 * connects the session's three connections with the chosen credentials. It fills in the user and
 * company fields, looks up the company id and sets permissions. Any failure returns a null pointer
 * and passes the message back through error.
 */
#include "SesionPrueba.h"

#include "Entorno.h"

#include "db/InstaladorEsquema.h"
#include "db/Registro.h"
#include "db/fbError.h"

namespace SesionPrueba {

QString instalaEsquema(const QString &baseEmpresa, const QString &configBd)
{
    // Firebird errors thrown while connecting or installing become the returned text, so callers
    // only check for an empty string.
    try {
        Conexion emp(baseEmpresa, Entorno::usuario(), Entorno::clave());
        emp.conecta();
        Transaccion upd(emp);
        CacheRegistro cache;
        RegistroAjustes reg(emp, upd, cache);
        // The configuration connection and its transaction exist only when configBd is set;
        // otherwise the installer receives null pointers.
        std::unique_ptr<Conexion> cfg;
        std::unique_ptr<Transaccion> cfgTrans;
        if (!configBd.isEmpty()) {
            cfg = std::make_unique<Conexion>(configBd, Entorno::usuario(), Entorno::clave());
            cfg->conecta();
            cfgTrans = std::make_unique<Transaccion>(*cfg);
        }
        InstaladorEsquema inst(emp, upd, reg, cfg.get(), cfgTrans.get());
        QStringList bitacora;
        // The installer's log is collected so it can be appended to the message when installation
        // does not finish.
        inst.setBitacora([&](const QString &t) { bitacora << t; });
        if (inst.ejecuta() != InstaladorEsquema::Resultado::Instalado)
            return QStringLiteral("esquema incompleto: ") + inst.faltantes().join(QLatin1Char(',')) +
                   QLatin1Char('\n') + bitacora.join(QLatin1Char('\n'));
        return {};
    } catch (const ErrorFb &e) {
        return e.texto();
    }
}

std::unique_ptr<Sesion> abre(const ErpPrueba::Erp &erp, const Opciones &opciones, QString *error)
{
    auto falla = [&](const QString &t) {
        if (error)
            *error = t;
        return std::unique_ptr<Sesion>();
    };
    if (!erp.ok)
        return falla(QStringLiteral("ERP no creado: ") + erp.error);
    if (opciones.esquema) {
        const QString e = instalaEsquema(erp.empresaBd(opciones.empresa), erp.configBd());
        if (!e.isEmpty())
            return falla(e);
    }
    // When opciones.usuario is empty, both user and password come from Entorno. Otherwise
    // opciones.clave is used, even when it is empty.
    const QString usuario = opciones.usuario.isEmpty() ? Entorno::usuario() : opciones.usuario;
    const QString clave = opciones.usuario.isEmpty() ? Entorno::clave() : opciones.clave;
    auto s = std::make_unique<Sesion>();
    s->ponTerminador([] {});
    try {
        // The same credentials go on all three connections before their bases are set and they
        // connect.
        for (Conexion *c : {&s->fbConfig, &s->fbMetadatos, &s->fbDatabase})
            PonParametrosErp(*c, usuario, clave);
        s->fbConfig.setBase(erp.configBd());
        s->fbMetadatos.setBase(erp.metadatosBd());
        s->fbDatabase.setBase(erp.empresaBd(opciones.empresa));
        s->fbConfig.conecta();
        s->fbMetadatos.conecta();
        s->fbDatabase.conecta();
        s->userid = usuario;
        s->UsuarioActual = usuario.toUpper();
        s->Empresa = erp.empresas.value(opciones.empresa);
        Consulta q(s->fbConfig, s->fbConfigTrans);
        q.setSql(QStringLiteral("select empresa_id from empresas where nombre_corto=:n"));
        q.asigna(QStringLiteral("n"), s->Empresa);
        q.ejecuta();
        // A company name that is not found leaves EmpresaID at 0.
        s->EmpresaID = q.eof() ? 0 : int(q.campo(0).entero());
        q.cierra();
        s->NomEmp = s->Empresa;
        // Administrators get every permission slot set to 65535, and slot 0 is then set to 1 for
        // every user.
        if (s->esAdministrador())
            s->Permisos.fill(65535);
        s->Permisos[0] = 1;
    } catch (const ErrorFb &e) {
        return falla(e.texto());
    }
    return s;
}

} // namespace SesionPrueba
