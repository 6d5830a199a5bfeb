#pragma once
// Lo común de las medidas del lote: un ERP generado con N artículos y una sesión con las
// listas, claves y moneda de las etiquetas ya ajustadas.
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "labels/LoteEtiquetas.h"

#include <cstdio>
#include <memory>

namespace CatalogoBench {

inline qint64 Valor(Sesion &s, const QString &sql)
{
    Consulta q(s.fbDatabase, s.fbViewTrans);
    q.setSql(sql);
    q.ejecuta();
    return q.eof() ? -1 : q.campo(0).entero();
}

// Crea el ERP y abre la sesión; nullptr (con el error ya impreso) si algo falla.
// 'erp' debe vivir mientras se use la sesión.
inline std::unique_ptr<Sesion> Abre(int N, ErpPrueba::Erp &erp)
{
    ErpPrueba::Opciones o;
    o.demo = false;
    o.articulos = N;
    o.empresas = {QStringLiteral("Ferreteria_Demo")};
    std::printf("Creando el ERP con %d artículos...\n", N);
    std::fflush(stdout);
    erp = ErpPrueba::crea(o);
    if (!erp.ok) {
        std::fprintf(stderr, "No se creó el ERP: %s\n", qPrintable(erp.error));
        return nullptr;
    }
    QString error;
    auto sesion = SesionPrueba::abre(erp, {}, &error);
    if (!sesion) {
        std::fprintf(stderr, "Sin sesión: %s\n", qPrintable(error));
        return nullptr;
    }
    Sesion &s = *sesion;
    const auto n = [](qint64 x) { return QString::number(x); };
    RegistroAjustes &r = s.registro();
    const QString E = QStringLiteral("Etiquetas");
    r.escribe(E, QStringLiteral("Rol_clave_etiquetas"),
              n(Valor(s, QStringLiteral("SELECT ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE ES_PPAL = 'S'"))));
    r.escribe(E, QStringLiteral("listaprecios1"),
              n(Valor(s, QStringLiteral("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE POSICION = 1"))));
    r.escribe(E, QStringLiteral("listaprecios2"),
              n(Valor(s, QStringLiteral("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE POSICION = 2"))));
    r.escribe(E, QStringLiteral("listaClaves1"),
              n(Valor(s, QStringLiteral(
                             "SELECT ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Código de barras'"))));
    r.escribe(E, QStringLiteral("listaClaves2"),
              n(Valor(s, QStringLiteral(
                             "SELECT ROL_CLAVE_ART_ID FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal'"))));
    r.escribe(E, QStringLiteral("moneda1"),
              n(Valor(s, QStringLiteral("SELECT MONEDA_ID FROM MONEDAS WHERE ES_MONEDA_LOCAL = 'S'"))));
    return sesion;
}

// El lote como lo arma la ventana de etiquetas al mostrarse (con los roles de clave marcados
// si 'conClaves'), vacío
inline void PreparaLote(LoteEtiquetas &lote, bool conClaves = true)
{
    lote.LeeConfiguracion();
    if (conClaves)
        for (const auto &e : lote.CargaRolesClave())
            if (e.marcado) {
                lote.tIDClaves << QString::number(e.id);
                lote.tNomClaves << e.nombre;
            }
    lote.CargaListasPrecio();
    lote.precSP = lote.cfg.precSP;
    lote.LeeSucursal();
    lote.ArmaCampos();
    lote.Limpia();
}

} // namespace CatalogoBench
