// Editor de permisos: árbol de grupos, casillas por botón, guardado todo o nada y refresco
// de la cinta, contra el servidor de pruebas
#include "Entorno.h"
#include "ErpPrueba.h"
#include "Respondedor.h"
#include "SesionPrueba.h"

#include "app/Cinta.h"
#include "app/Main.h"
#include "app/Permisos.h"
#include "common/Dialogos.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "security/ModSeguridad.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Tests hold accented literals such as "Módulo de Seguridad", so each string is converted from
// UTF-8 rather than from the default encoding.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

ErpPrueba::Erp &erp()
{
    // The function-local static builds the test server only on the first call. Every test in the
    // process then shares it, together with its company database.
    static ErpPrueba::Erp e = [] {
        ErpPrueba::Opciones o;
        o.demo = false;
        return ErpPrueba::crea(o);
    }();
    return e;
}

// Ejecuta una sentencia como SYSDBA en la empresa
void Sql(const QString &sql)
{
    // Each call opens its own connection with the environment's user and commits at the end. Rows
    // inserted here are therefore committed before the editor's session reads them.
    Conexion c(erp().empresaBd(0), Entorno::usuario(), Entorno::clave());
    c.conecta();
    Transaccion t(c);
    Consulta q(c, t);
    q.setSql(sql);
    q.ejecuta();
    t.confirma();
}

// Filas de tlv_permisos de un usuario, leídas de otra conexión: módulo -> acceso
std::map<int, qint64> Filas(const QString &usuario)
{
    // A separate connection sees only committed data. So these rows show what the editor really
    // saved, not pending changes inside its session.
    Conexion c(erp().empresaBd(0), Entorno::usuario(), Entorno::clave());
    c.conecta();
    Transaccion t(c);
    Consulta q(c, t);
    q.setSql(S("select modulo, acceso from tlv_permisos where usuario = :u"));
    q.asigna(S("u"), usuario);
    std::map<int, qint64> r;
    // The map is keyed by module, so it compares directly against expected maps regardless of row
    // order.
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r[int(q.campo(0).entero())] = q.campo(1).entero();
    return r;
}

class Seguridad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static directory lives for the whole suite. Configuration written under
        // XDG_CONFIG_HOME goes into this throwaway folder and is removed afterwards.
        static QTemporaryDir xdg;
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
        ASSERT_TRUE(erp().ok) << erp().error.toStdString();
        // The schema is installed once per suite. Sessions opened by entra pass esquema = false,
        // so they do not install it again.
        ASSERT_EQ(SesionPrueba::instalaEsquema(erp().empresaBd(0), erp().configBd()), QString());
    }
    void SetUp() override
    {
        // Every test starts from the same two VENDEDOR rows. Module 91 with access 1 shows as
        // marks "100". Module 95 with 12345 is never edited, so it proves that untouched rows
        // survive a save.
        Sql(S("delete from tlv_permisos"));
        Sql(S("insert into tlv_permisos (modulo, usuario, acceso) values (95, 'VENDEDOR', 12345)"));
        Sql(S("insert into tlv_permisos (modulo, usuario, acceso) values (91, 'VENDEDOR', 1)"));
    }
    void TearDown() override
    {
        // The widget and the main window are both built from the session, so they are destroyed
        // before it.
        w.reset();
        main.reset();
        sesion.reset();
    }

    void entra(const QString &usuario = {}, const QString &clave = {})
    {
        SesionPrueba::Opciones op;
        op.usuario = usuario;
        op.clave = clave;
        op.esquema = false;
        QString error;
        sesion = SesionPrueba::abre(erp(), op, &error);
        ASSERT_TRUE(sesion) << error.toStdString();
    }
    void abre(quint32 acceso)
    {
        // This sets the editor user's own rights before the window is built. In these tests
        // abre(3) enables Modificar and abre(1) only allows viewing.
        sesion->Permisos[2] = acceso;
        w = std::make_unique<TfModSeguridad>(*sesion);
        w->resize(800, 600);
        w->show();
    }
    // Elige el usuario con la lista de usuarios
    void eligeUsuario(const QString &nombre)
    {
        GuionDialogos guion;
        // The script answers the user-list dialog that bUsuario opens. Checking ejecutados() == 1
        // proves the dialog really appeared.
        guion.agrega<TfListaUsuarios>([nombre](TfListaUsuarios &d) {
            EXPECT_EQ(d.windowTitle(), S("Lista de usuarios"));
            EXPECT_TRUE(d.elige(nombre));
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(w->bUsuario, Qt::LeftButton);
        ASSERT_EQ(guion.ejecutados(), 1);
        ASSERT_EQ(w->CveEmp, nombre);
    }
    void nodo(const char *nombre)
    {
        // The search is recursive over the whole tree, and exactly one match is required, so node
        // names must be unique.
        const auto items = w->tvMenus->findItems(S(nombre), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << nombre;
        w->tvMenus->setCurrentItem(items.first());
    }
    QList<QCheckBox *> casillas(int modulo)
    {
        QGroupBox *g = w->grupoModulo(modulo);
        // A module without a group gives an empty list. marcas then returns "" and clic fails its
        // size assertion.
        return g ? g->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly) : QList<QCheckBox *>();
    }
    // Marcas de las casillas del módulo, "101..."
    QString marcas(int modulo)
    {
        QString r;
        // Boxes are read in child order, one character per box. For example, access 1 on module 91
        // gives "100".
        for (QCheckBox *c : casillas(modulo))
            r += c->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return r;
    }
    void clic(int modulo, int casilla)
    {
        const auto cs = casillas(modulo);
        ASSERT_LT(casilla, cs.size());
        // Disabled boxes ignore clicks, so this assertion stops a test from silently clicking a
        // group that is not in edit mode.
        ASSERT_TRUE(cs[casilla]->isEnabled());
        QTest::mouseClick(cs[casilla], Qt::LeftButton, {}, QPoint(6, cs[casilla]->height() / 2));
    }

    std::unique_ptr<Sesion> sesion;
    std::unique_ptr<TfMain> main;
    std::unique_ptr<TfModSeguridad> w;
};

} // namespace

// Raíces con depende 0, hijos bajo su grupo, en orden alfabético; un ciclo no cuelga
TEST(ArbolMenus, OrdenYCiclos)
{
    // Roots are groups whose parent is 0. Groups 30 and 31 point at each other and 32 at itself,
    // so none hangs from a root. Only Cambios, Etiquetas and Sistema appear at the top, with Nieto
    // under Alfa under Etiquetas.
    const QList<GrupoMenu> grupos = {{13, S("Etiquetas"), 0}, {2, S("Sistema"), 0},   {14, S("Cambios"), 0},
                                     {20, S("Zeta"), 13},     {21, S("Alfa"), 13},    {22, S("Nieto"), 21},
                                     {30, S("Ciclo A"), 31},  {31, S("Ciclo B"), 30}, {32, S("Propio"), 32}};
    const QList<NodoMenu> a = ArbolMenus(grupos);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].nombre, S("Cambios"));
    EXPECT_EQ(a[1].nombre, S("Etiquetas"));
    EXPECT_EQ(a[2].nombre, S("Sistema"));
    ASSERT_EQ(a[1].hijos.size(), 2);
    EXPECT_EQ(a[1].hijos[0].nombre, S("Alfa"));
    EXPECT_EQ(a[1].hijos[0].hijos.size(), 1);
    EXPECT_EQ(a[1].hijos[1].nombre, S("Zeta"));
}

// Ediciones en dos grupos guardadas; las filas no tocadas (y el módulo 95) quedan igual
TEST_F(Seguridad, EdicionesEnDosGruposSeGuardan)
{
    entra();
    abre(3);
    EXPECT_EQ(w->windowTitle(), S("Módulo de Seguridad"));
    EXPECT_EQ(w->vUsuario->text(), S(" < Seleccione un usuario >"));
    ASSERT_EQ(w->tvMenus->topLevelItemCount(), 3);
    EXPECT_EQ(w->tvMenus->currentItem()->text(0), S("Cambios de precio"));
    // No user is chosen yet, so every box of module 92 starts unchecked.
    EXPECT_EQ(marcas(92), S("000000000"));
    EXPECT_FALSE(w->bModificar->isEnabled());

    eligeUsuario(S("VENDEDOR"));
    EXPECT_TRUE(w->bModificar->isEnabled());
    nodo("Etiquetas");
    EXPECT_EQ(w->lTitulo->text(), S("Etiquetas"));
    // Casillas en orden de LUGAR, con los bits del usuario
    ASSERT_EQ(casillas(91).size(), 3);
    EXPECT_EQ(casillas(91)[1]->text(), S("Generar archivo"));
    EXPECT_EQ(marcas(91), S("100"));
    EXPECT_EQ(marcas(90), S("000000"));
    EXPECT_FALSE(w->grupoModulo(91)->isEnabled());

    QTest::mouseClick(w->bModificar, Qt::LeftButton);
    EXPECT_TRUE(w->grupoModulo(91)->isEnabled());
    // Clicking box 1 of module 91 turns "100" into "110", which is saved as access 3 (bits 0 and
    // 1). Box 0 of module 10 saves as 1.
    clic(91, 1);
    nodo("Sistema");
    clic(10, 0);
    nodo("Etiquetas");
    EXPECT_EQ(marcas(91), S("110")); // la edición sigue al volver al grupo
    // The test treats r as the list of messages shown during the save, so zero means the save
    // reported no error.
    Respondedor r;
    QTest::mouseClick(w->bGuardar, Qt::LeftButton);
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(S("|")).toStdString();
    // Module 95 keeps 12345 because the editor never touched it.
    EXPECT_EQ(Filas(S("VENDEDOR")), (std::map<int, qint64>{{10, 1}, {91, 3}, {95, 12345}}));
    EXPECT_FALSE(w->bGuardar->isEnabled());
    EXPECT_FALSE(w->grupoModulo(91)->isEnabled());
}

// Cancelar deja las casillas exactamente como se cargaron y no escribe nada
TEST_F(Seguridad, CancelarRestaura)
{
    entra();
    abre(3);
    eligeUsuario(S("VENDEDOR"));
    nodo("Etiquetas");
    QTest::mouseClick(w->bModificar, Qt::LeftButton);
    clic(91, 0);
    clic(91, 2);
    clic(90, 4);
    // Starting from "100", clicking boxes 0 and 2 gives "001". Cancel must bring back "100", and
    // the database must still hold the original rows.
    EXPECT_EQ(marcas(91), S("001"));
    QTest::mouseClick(w->bCancelar, Qt::LeftButton);
    EXPECT_EQ(marcas(91), S("100"));
    EXPECT_EQ(marcas(90), S("000000"));
    EXPECT_TRUE(w->ListModified.empty());
    EXPECT_TRUE(w->bModificar->isEnabled());
    EXPECT_EQ(Filas(S("VENDEDOR")), (std::map<int, qint64>{{91, 1}, {95, 12345}}));
}

// Sin el bit "Modificar permisos" se consulta, pero no se edita
TEST_F(Seguridad, SinBitDeEdicionSoloConsulta)
{
    entra();
    abre(1);
    eligeUsuario(S("VENDEDOR"));
    nodo("Etiquetas");
    EXPECT_EQ(marcas(91), S("100"));
    EXPECT_FALSE(w->bModificar->isEnabled());
    EXPECT_FALSE(w->bGuardar->isEnabled());
    EXPECT_FALSE(w->grupoModulo(91)->isEnabled());
    EXPECT_TRUE(w->bUsuario->isEnabled());
}

// Guardar los permisos propios cambia la cinta de la ventana principal
TEST_F(Seguridad, LaCintaSigueLosNuevosDerechos)
{
    // SUPERVISOR gets access 3 on module 2, so the editor opened with PermisoModulo(*sesion, 2)
    // allows editing.
    Sql(S("insert into tlv_permisos (modulo, usuario, acceso) values (2, 'SUPERVISOR', 3)"));
    entra(S("SUPERVISOR"), S("super123"));
    main = std::make_unique<TfMain>(sesion.get());
    main->ponAccesoAutomatico(false);
    main->ponConector([](Sesion &, QWidget *) { return true; });
    ASSERT_TRUE(main->Acceso());
    ASSERT_TRUE(main->botonModulo(91));
    // SUPERVISOR has no row for module 91, so its ribbon button starts disabled. Saving bit 0 sets
    // Permisos[91] to 1 and must enable the button without reopening the window.
    EXPECT_FALSE(main->botonModulo(91)->isEnabled());

    abre(PermisoModulo(*sesion, 2));
    eligeUsuario(S("SUPERVISOR"));
    nodo("Etiquetas");
    QTest::mouseClick(w->bModificar, Qt::LeftButton);
    clic(91, 0);
    Respondedor r;
    QTest::mouseClick(w->bGuardar, Qt::LeftButton);
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(S("|")).toStdString();
    EXPECT_EQ(sesion->Permisos[91], 1u);
    EXPECT_TRUE(main->botonModulo(91)->isEnabled());
}

// La conexión se corta entre dos módulos: nada se guarda y la edición sigue
TEST_F(Seguridad, GuardadoTodoONada)
{
    entra();
    abre(3);
    eligeUsuario(S("VENDEDOR"));
    nodo("Etiquetas");
    QTest::mouseClick(w->bModificar, Qt::LeftButton);
    clic(90, 0);
    clic(91, 1);
    const qint64 id = sesion->fbDatabase.idConexion();
    // The hook runs after each module's statement. After module 90's statement, it deletes this
    // session's row from Firebird's mon$attachments, which drops the connection. The write for 91
    // then fails, the transaction rolls back, and both edited modules keep their original rows.
    w->trasSentencia = [id](int modulo) {
        if (modulo == 90)
            Sql(S("delete from mon$attachments where mon$attachment_id = ") + QString::number(id));
    };
    Respondedor r;
    QTest::mouseClick(w->bGuardar, Qt::LeftButton);
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible guardar los permisos: "))) << r.ultimo().texto.toStdString();
    EXPECT_EQ(Filas(S("VENDEDOR")), (std::map<int, qint64>{{91, 1}, {95, 12345}}));
    // Guardar stays enabled after the failure, so the same edits can be saved again.
    EXPECT_TRUE(w->bGuardar->isEnabled());
}
