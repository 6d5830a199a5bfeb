// Instalación del esquema propio en una base sin los objetos del ERP
#include "BasePrueba.h"
#include "ImprimeQt.h"
#include "ErpPrueba.h"
#include "Respondedor.h"

#include "db/DBScript.h"
#include "db/InstaladorEsquema.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// In a bare database the installer reports Incompleto. Objects that depend on the ERP are listed
// as missing, while TLV_REGISTRO, which the installer creates itself, is not.
TEST(Esquema, IncompletoNoEscribeLaVersion)
{
    // Sin el dominio SI_NO_S ni los procedimientos de descuentos del ERP
    auto c = BasePrueba::conecta(BasePrueba::creaBase(QStringLiteral("esquema")));
    Transaccion t(*c);
    CacheRegistro cache;
    RegistroAjustes reg(*c, t, cache);
    InstaladorEsquema inst(*c, t, reg);
    QStringList log;
    inst.setBitacora([&](const QString &l) { log << l; });
    EXPECT_EQ(inst.ejecuta(), InstaladorEsquema::Resultado::Incompleto);
    EXPECT_TRUE(inst.faltantes().contains(QStringLiteral("TLV_CMP_PRECIOS.INC")));
    EXPECT_TRUE(inst.faltantes().contains(QStringLiteral("TLV_GET_DSCTO_ART")));
    EXPECT_FALSE(inst.faltantes().contains(QStringLiteral("TLV_REGISTRO")));
    // Los fallos reales quedan con su sentencia
    EXPECT_TRUE(log.filter(QStringLiteral("Error en la sentencia: ALTER TABLE TLV_CMP_PRECIOS ADD INC SI_NO_S")).size() == 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("No se encontraron estos objetos")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("La versión de la base de datos no se actualizó")).size(), 1);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Resumen: el esquema quedó incompleto, faltan ")))
        << log.last().toStdString();
    // Every step marker is still logged, so a failure does not stop the later phases.
    for (const char *paso : {"Inicia", " - Se crearon las tablas", " - Se insertaron los datos", " - Se crearon los índices",
                             " - Se crearon los procedimientos", " - Se dieron permisos", "* Terminado *"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(paso))) << paso;
    // La versión no se escribió (la lectura crea el valor vacío)
    EXPECT_EQ(inst.versionActual(), QString());
    // Los datos de menú sí quedaron
    Consulta q(*c, t);
    q.setSql(QStringLiteral("select (select count(*) from tlv_menubotondef), (select count(*) from tlv_menubotones),"
                            " (select count(*) from tlv_menusistema) from rdb$database"));
    q.ejecuta();
    // The menu rows, 22, 5 and 3, are inserted even though the schema is incomplete.
    EXPECT_EQ(q.campo(0).entero(), 22);
    EXPECT_EQ(q.campo(1).entero(), 5);
    EXPECT_EQ(q.campo(2).entero(), 3);
}

TEST(Esquema, VentanaRechazaUnaBasePosterior)
{
    auto c = BasePrueba::conecta(BasePrueba::creaBase(QStringLiteral("esquema")));
    Transaccion t(*c);
    CacheRegistro cache;
    RegistroAjustes reg(*c, t, cache);
    InstaladorEsquema inst(*c, t, reg);
    // 000025 is above 000024, the version a full install writes, so the window has to refuse to
    // run.
    inst.ejecuta();
    reg.escribe({}, QStringLiteral("Etiquetas_DB"), QStringLiteral("000025"));

    Respondedor r;
    TfDBScript ventana(inst);
    // The log is cleared so the emptiness check below reflects only this click.
    ventana.bitacora()->clear();
    QTest::mouseClick(ventana.bActualizar(), Qt::LeftButton);
    // The refusal must produce exactly one notice and no log output.
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_EQ(r.ultimo().texto,
              QStringLiteral("La base de datos no es compatible, es necesario actualizar el sistema Administración Tolvana "));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Aviso del sistema"));
    EXPECT_TRUE(ventana.bitacora()->toPlainText().isEmpty());
    // A refused run leaves the stored version unchanged.
    EXPECT_EQ(inst.versionActual(), QStringLiteral("000025"));

    // Con una versión anterior sí corre y la bitácora muestra el avance
    reg.escribe({}, QStringLiteral("Etiquetas_DB"), QStringLiteral("000023"));
    QTest::mouseClick(ventana.bActualizar(), Qt::LeftButton);
    EXPECT_TRUE(ventana.bitacora()->toPlainText().contains(QStringLiteral(": * Terminado *")));
    // After the run the button is enabled again.
    EXPECT_TRUE(ventana.bActualizar()->isEnabled());
    EXPECT_EQ(ventana.windowTitle(), QStringLiteral("Base de datos"));
}

TEST(Esquema, InstalaEnLaEmpresaDelErpYRepiteSinCambios)
{
    ErpPrueba::Opciones op;
    op.empresas = {QStringLiteral("Ferreteria_Demo")};
    op.demo = false;
    op.usuarios = false;
    const ErpPrueba::Erp erp = ErpPrueba::crea(op);
    ASSERT_TRUE(erp.ok) << erp.error.toStdString();
    auto c = BasePrueba::conecta(erp.empresaBd());
    auto cfg = BasePrueba::conecta(erp.configBd());
    Transaccion t(*c), tc(*cfg);
    CacheRegistro cache;
    RegistroAjustes reg(*c, t, cache);
    // The configuration connection and transaction are passed so the installer can also create the
    // report folders in the configuration database.
    InstaladorEsquema inst(*c, t, reg, cfg.get(), &tc);

    // Each call routes the log into a new list and expects Instalado, so the two runs can be
    // compared.
    const auto corre = [&] {
        QStringList log;
        inst.setBitacora([&](const QString &l) { log << l; });
        EXPECT_EQ(inst.ejecuta(), InstaladorEsquema::Resultado::Instalado) << log.join(QLatin1Char('\n')).toStdString();
        return log;
    };
    const QStringList primera = corre();
    EXPECT_TRUE(inst.objetosFaltantes().isEmpty());
    // Una instalación limpia no deja errores y termina con su resumen
    EXPECT_TRUE(primera.filter(QStringLiteral("Error")).isEmpty()) << primera.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(primera.isEmpty());
    // A clean install writes version 000024.
    EXPECT_TRUE(primera.last().startsWith(QStringLiteral("Resumen: la base de datos quedó en la versión 000024 con sus ")))
        << primera.last().toStdString();
    EXPECT_TRUE(primera.last().endsWith(QStringLiteral("; sin errores.")));
    EXPECT_EQ(inst.versionActual(), QStringLiteral("000024"));

    // Un título cambiado a mano se refresca; las filas no se duplican
    Consulta u(*c, t);
    u.ponActualizacion(true);
    // The title of tag 90 is changed by hand. The second run must restore "Imprimir etiquetas" and
    // produce the same log as the first.
    u.setSql(QStringLiteral("UPDATE TLV_MENUBOTONES SET TITULO = 'otro' WHERE TAG = 90"));
    u.ejecuta();
    const QStringList segunda = corre();
    // An identical log means the repeated run took the same steps and reported no new errors.
    EXPECT_EQ(segunda, primera);
    Consulta q(*c, t);
    q.setSql(QStringLiteral("select (select titulo from tlv_menubotones where tag = 90),"
                            " (select count(*) from tlv_menubotondef) from rdb$database"));
    q.ejecuta();
    EXPECT_EQ(q.campo(0).texto(), QStringLiteral("Imprimir etiquetas"));
    // Still 22 rows after two runs, so the menu definitions were not inserted twice.
    EXPECT_EQ(q.campo(1).entero(), 22);
    q.cierra();

    // Carpetas de reportes en Config.fdb, una sola vez
    Consulta f(*cfg, tc);
    // Three matching folders after two runs: each folder is created only once.
    f.setSql(QStringLiteral("select count(*) from rb_folder where name in ('Tolvanix', 'Traspasos', 'Formas')"));
    f.ejecuta();
    EXPECT_EQ(f.campo(0).entero(), 3);
}
