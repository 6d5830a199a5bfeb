// Ventana de configuración sobre el ERP de prueba: lo que abre, lo que guarda y cómo
#include "Entorno.h"
#include "ErpPrueba.h"
#include "ImprimeQt.h"
#include "Respondedor.h"
#include "SesionPrueba.h"

#include "common/Dialogos.h"
#include "config/Configura.h"
#include "config/ControlesConfigura.h"
#include "db/Registro.h"
#include "db/datos.h"
#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"
#include "platform/ArchivoIni.h"

#include <QCheckBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Tests drive the configuration window TfConfigura against a test ERP with one company, opening
// it, changing its controls, saving, and checking what was written. Before each test the fixture
// clears the children of the top-level Etiquetas registry folder, the tlv_cmp_precios rows and the
// INI file, so every test starts from a fresh base. The helpers valor, foto and listasCaptura read
// the saved state directly from the tables rather than through the window. kSinValor and kNulo
// mark a missing row and a NULL value, so neither can be mistaken for a stored empty string. The
// free tests at the end cover the percentage formatter and the ComboMarcas checkable combo on
// their own.
const QString kSinValor = QStringLiteral("<no existe>");
const QString kNulo = QStringLiteral("<nulo>");

// Fixture shared by every TEST_F below. The ERP, the session and the temporary config folder are
// static and live for the whole suite. The open window and the message catcher are per test, so
// one test's dialogs and windows never leak into the next.
class Configura : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // El archivo etiquetas.ini va a una carpeta propia antes de que nadie lo busque
        s_xdg = new QTemporaryDir(Entorno::carpeta() + QStringLiteral("/xdg_XXXXXX"));
        // This must run before the ERP and the session are created, so that RutaIni resolves
        // inside the temporary folder. SetUp asserts that this holds before any test touches the
        // INI.
        qputenv("XDG_CONFIG_HOME", s_xdg->path().toLocal8Bit());
        ErpPrueba::Opciones op;
        op.empresas = {QStringLiteral("Ferreteria_Demo")};
        // If creation fails, the ASSERT only returns from SetUpTestSuite. s_sesion then stays
        // null, and the assert at the top of SetUp stops every test.
        s_erp = new ErpPrueba::Erp(ErpPrueba::crea(op));
        ASSERT_TRUE(s_erp->ok) << s_erp->error.toStdString();
        QString error;
        // release hands ownership to the raw static pointer, which TearDownTestSuite deletes.
        s_sesion = SesionPrueba::abre(*s_erp, {}, &error).release();
        ASSERT_NE(s_sesion, nullptr) << error.toStdString();
        // Cinco listas de precios: dos más, una al principio del orden por nombre
        sql(QStringLiteral("INSERT INTO precios_empresa (nombre, posicion, id_interno) VALUES ('Web', 4, 'P')"));
        // With these two rows the company has five price lists. Sorted by name they are Afiliados,
        // Distribuidor, Mayoreo, Precio de lista and Web, which is the order the list-position
        // tests rely on.
        sql(QStringLiteral("INSERT INTO precios_empresa (nombre, posicion, id_interno) VALUES ('Afiliados', 5, 'P')"));
    }
    static void TearDownTestSuite()
    {
        // The session is deleted before the ERP it was opened on. It is nulled so that a later
        // check against nullptr sees it gone.
        delete s_sesion;
        s_sesion = nullptr;
        delete s_erp;
        delete s_xdg;
    }

    void SetUp() override
    {
        // Stops every test early when suite setup failed to open the session.
        ASSERT_NE(s_sesion, nullptr);
        // Base "nueva": sin ajustes de la carpeta Etiquetas ni listas a capturar, sin INI
        sql(QStringLiteral("DELETE FROM tlv_registro WHERE padre_id IN (SELECT registro_id FROM tlv_registro"
                           " WHERE nombre = 'Etiquetas' AND padre_id = 0)"));
        // Capture-price rows are company-wide, so they are wiped too. Otherwise a row saved in one
        // test would show up in the next test's grid.
        sql(QStringLiteral("DELETE FROM tlv_cmp_precios"));
        QFile::remove(RutaIni());
        // Guards the removal above. The INI path must sit under the temporary XDG folder, or the
        // tests would be working on some other file.
        ASSERT_TRUE(RutaIni().startsWith(s_xdg->path()));
    }
    void TearDown() override
    {
        // m_ventana is a QPointer, so it is already null if the window destroyed itself after a
        // successful save. Only a window that is still alive gets deleted here.
        if (m_ventana)
            delete m_ventana.data();
    }

    static void sql(const QString &texto)
    {
        // Each statement gets its own transaction and is committed at once, so a window opened
        // afterwards on the same session reads the change.
        Transaccion t(s_sesion->fbDatabase);
        Consulta q(s_sesion->fbDatabase, t);
        q.setSql(texto);
        q.ejecuta();
        t.confirma();
    }

    // Looks up a row's id by its nombre column and returns -1 when there is no such row. Table and
    // column are formatted into the SQL text; only the name is bound as a parameter.
    static qint64 id(const QString &tabla, const QString &campoId, const QString &nombre)
    {
        Transaccion t(s_sesion->fbDatabase);
        Consulta q(s_sesion->fbDatabase, t);
        q.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE nombre = :n").arg(campoId, tabla));
        q.asigna(QStringLiteral("n"), nombre);
        q.ejecuta();
        return q.eof() ? -1 : q.campo(0).entero();
    }
    static QString idPrecio(const QString &nombre)
    {
        // Returns the id as text, so it compares directly with what valor reads back. An unknown
        // name gives "-1".
        return QString::number(id(QStringLiteral("precios_empresa"), QStringLiteral("precio_empresa_id"), nombre));
    }

    // Valor guardado en la carpeta Etiquetas, tal cual en la tabla
    static QString valor(const QString &clave)
    {
        Transaccion t(s_sesion->fbDatabase);
        Consulta q(s_sesion->fbDatabase, t);
        q.setSql(QStringLiteral("SELECT v.valor FROM tlv_registro v JOIN tlv_registro c ON c.registro_id = v.padre_id"
                                " WHERE c.padre_id = 0 AND c.nombre = 'Etiquetas' AND v.nombre = :n"));
        q.asigna(QStringLiteral("n"), clave);
        q.ejecuta();
        // No row at all, as distinct from a row whose value is empty.
        if (q.eof())
            return kSinValor;
        // Three outcomes: kSinValor for a missing key, kNulo for a NULL value, otherwise the
        // stored text, which may be empty.
        return q.campo(0).esNulo() ? kNulo : q.campo(0).texto();
    }

    // Toda la carpeta Etiquetas y las listas a capturar
    static std::map<QString, QString> foto()
    {
        // Snapshot of every Etiquetas key plus every capture row. Tests compare a snapshot taken
        // before an action with one taken after, to prove that nothing was written.
        std::map<QString, QString> r;
        Transaccion t(s_sesion->fbDatabase);
        Consulta q(s_sesion->fbDatabase, t);
        q.setSql(QStringLiteral("SELECT v.nombre, v.valor FROM tlv_registro v JOIN tlv_registro c"
                                " ON c.registro_id = v.padre_id WHERE c.padre_id = 0 AND c.nombre = 'Etiquetas'"));
        for (q.ejecuta(); !q.eof(); q.siguiente())
            r[q.campo(0).texto()] = q.campo(1).texto();
        // Closes this cursor before listasCaptura opens its own transaction and query.
        q.cierra();
        for (const QString &f : listasCaptura())
            r[QStringLiteral("cmp:") + f] = f;
        return r;
    }

    // Filas de TLV_CMP_PRECIOS: "id|nombre|ut|posicion|inc" por posición
    static QStringList listasCaptura()
    {
        // Each row is flattened into one string. The ut_sugerida column goes through
        // moneda().texto(2), so 5.5 becomes "5.50" and 10 becomes "10.00".
        Transaccion t(s_sesion->fbDatabase);
        Consulta q(s_sesion->fbDatabase, t);
        q.setSql(QStringLiteral("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc FROM tlv_cmp_precios"
                                " ORDER BY posicion"));
        QStringList r;
        for (q.ejecuta(); !q.eof(); q.siguiente())
            r << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(q.campo(0).entero())
                     .arg(q.campo(1).texto(), q.campo(2).moneda().texto(2))
                     .arg(q.campo(3).entero())
                     .arg(q.campo(4).texto());
        return r;
    }

    TfConfigura *abre()
    {
        // Only one window exists at a time. Reopening destroys the previous window first, so its
        // state cannot affect what the new one reads.
        if (m_ventana)
            delete m_ventana.data();
        m_ventana = new TfConfigura(*s_sesion);
        // show is needed because guarda decides whether a save succeeded from isVisible.
        m_ventana->resize(900, 700);
        m_ventana->show();
        return m_ventana.data();
    }

    // Modo edición con lo mínimo que pasa la validación
    TfConfigura *abreEnEdicion()
    {
        // Opens the window and presses the edit button. It then clears the program path and marks
        // the first key role, because a path to a missing file and an empty key-role list are both
        // rejected on save (see the Validaciones test).
        TfConfigura *w = abre();
        w->bEdit->click();
        w->vExe->setText(QString());
        w->vListaClaves->marca(0, true);
        return w;
    }

    // Guarda; true si la ventana se cerró
    bool guarda(TfConfigura *w)
    {
        // A save that passes validation and writes without error hides the window. A rejected save
        // leaves it visible.
        w->bSave->click();
        const bool cerrada = !w->isVisible();
        // Flushes deleteLater calls. A window that scheduled its own deletion on close is
        // destroyed here, and m_ventana turns null before the next abre.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return cerrada;
    }

    static ErpPrueba::Erp *s_erp;
    static Sesion *s_sesion;
    static QTemporaryDir *s_xdg;
    // Catches the message boxes the window raises instead of showing them. Tests read the count,
    // text, title and flags of each captured message.
    Respondedor m_respondedor;
    // Guarded pointer, so TearDown and abre can tell whether the window is still alive.
    QPointer<TfConfigura> m_ventana;
};

ErpPrueba::Erp *Configura::s_erp = nullptr;
Sesion *Configura::s_sesion = nullptr;
QTemporaryDir *Configura::s_xdg = nullptr;

// Claves que la ventana lee al abrir (en esta empresa: 5 listas, 3 roles, 6 atributos)
QStringList clavesLeidas()
{
    // The keys the window reads on opening, which it also creates empty on a fresh base. The loops
    // add numbered keys: five for the company's price lists, three for the key roles and six for
    // the part attributes.
    QStringList r{QStringLiteral("ImpExcelClaveStr"), QStringLiteral("ImpExcelNombreStr"),
                  QStringLiteral("ImpExcelUnidadesStr"), QStringLiteral("ImpExcelRenglon"),
                  QStringLiteral("ImpExcelClaveStrCP"), QStringLiteral("ImpExcelCostoStrCP"),
                  QStringLiteral("ImpExcelRenglonCP"), QStringLiteral("Precio promo"),
                  QStringLiteral("Rol_clave_etiquetas"), QStringLiteral("Rol_clave_alterna"),
                  QStringLiteral("AlmacenLocalizacion"), QStringLiteral("exe_ptcomm"), QStringLiteral("com"),
                  QStringLiteral("pt_address"), QStringLiteral("BarTenderExe"), QStringLiteral("BarTenderParams"),
                  QStringLiteral("BarTenderText"), QStringLiteral("CarpetaFormatos"),
                  QStringLiteral("SeleccionarPrecio"), QStringLiteral("SeleccionarClave"),
                  QStringLiteral("ModificaPrecio"), QStringLiteral("ModifP1"), QStringLiteral("DescArtsCostoCero"),
                  QStringLiteral("UsarMarckup"), QStringLiteral("AumentarMarckup"),
                  QStringLiteral("DisminuirMarckup"), QStringLiteral("ActualizarMarckup"),
                  QStringLiteral("Impresion"), QStringLiteral("moneda1"), QStringLiteral("FolioCambioPrecios")};
    for (int i = 1; i <= 5; ++i)
        r << QStringLiteral("listaprecios%1").arg(i);
    for (int i = 1; i <= 3; ++i)
        r << QStringLiteral("listaClaves%1").arg(i);
    for (int i = 1; i <= 6; ++i)
        r << QStringLiteral("CampoPartEtiqueta%1").arg(i);
    return r;
}

} // namespace

TEST_F(Configura, BaseNuevaMuestraLasOmisionesYDejaLasClavesVacias)
{
    TfConfigura *w = abre();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Configuración"));
    // On a fresh base every control shows its built-in default; nothing comes from the registry
    // yet.
    EXPECT_EQ(w->vExe->text(), QString()); // en Linux no hay ruta por omisión que exista
    EXPECT_EQ(w->vCOM->value(), 1);
    EXPECT_EQ(w->vAddress->text(), QStringLiteral("A"));
    EXPECT_EQ(w->vExcelClave->text(), QStringLiteral("A"));
    EXPECT_EQ(w->vExcelNombre->text(), QStringLiteral("B"));
    EXPECT_EQ(w->vExcelUnidades->text(), QStringLiteral("C"));
    EXPECT_EQ(w->vExcelRenglon->value(), 2);
    EXPECT_EQ(w->vExcelClaveCP->text(), QStringLiteral("A"));
    EXPECT_EQ(w->vExcelCostoCP->text(), QStringLiteral("B"));
    EXPECT_EQ(w->vExcelRenglonCP->value(), 2);
    // La lista "L" marcada, la moneda local elegida; listas por nombre
    EXPECT_EQ(w->vListaPrecios->texto(), QStringLiteral("Precio de lista"));
    EXPECT_EQ(w->vListaPrecios->cantidad(), 5);
    EXPECT_EQ(w->vListaClaves->texto(), QString());
    EXPECT_EQ(w->vMoneda1->currentText(), QStringLiteral("Moneda nacional"));
    EXPECT_EQ(w->vMoneda1->placeholderText(), QStringLiteral(" < Seleccione una moneda >"));
    EXPECT_EQ(w->vRol->currentIndex(), -1);
    EXPECT_EQ(w->vAlmacenLoc->currentIndex(), -1);
    EXPECT_EQ(w->vFolio->text(), QString());
    // Grupo de BarTender oculto, con sus omisiones mientras Impresion está en blanco
    EXPECT_TRUE(w->gBarTender->isHidden());
    EXPECT_EQ(w->vBarExe2->text(), QString());
    EXPECT_EQ(w->vBarParam2->text(), QStringLiteral("/P /X"));
    EXPECT_EQ(w->vBarText2->text(), QStringLiteral("C:\\Tolvanix\\Etiquetas\\ARTS_PRECIO.TXT"));
    EXPECT_EQ(w->btFormaros->text(), QStringLiteral("C:\\Tolvanix\\Etiquetas\\Formatos\\"));
    EXPECT_FALSE(w->rCom->isChecked());
    EXPECT_FALSE(w->rBar->isChecked());
    // Opening on a fresh base raises no message. Any captured text is printed if this fails.
    EXPECT_EQ(m_respondedor.cuantos(), 0) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();

    // Cada clave leída quedó guardada vacía
    for (const QString &c : clavesLeidas())
        EXPECT_EQ(valor(c), QString()) << c.toStdString();
    // A key the window never reads stays absent, which shows that opening writes only the keys it
    // reads.
    EXPECT_EQ(valor(QStringLiteral("Formato")), kSinValor); // una que la ventana no lee
}

TEST_F(Configura, ModoConsultaYModoEdicion)
{
    TfConfigura *w = abre();
    // A freshly opened window is in view mode: text fields are read-only, and the check boxes and
    // lists are disabled.
    EXPECT_FALSE(w->modoEdicion());
    EXPECT_TRUE(w->vAddress->isReadOnly());
    EXPECT_TRUE(w->vFolio->isReadOnly());
    EXPECT_TRUE(w->vCOM->isReadOnly());
    EXPECT_TRUE(w->vExe->soloLectura());
    EXPECT_TRUE(w->vExe->boton()->isHidden());
    EXPECT_TRUE(w->vMoneda1->soloLectura());
    EXPECT_FALSE(w->chPromo->isEnabled());
    EXPECT_FALSE(w->ram->isEnabled());
    EXPECT_FALSE(w->vListaPrecios->isEnabled());
    EXPECT_FALSE(w->cmClavealt->isEnabled());
    // La rejilla: solo "Aumentar" se puede tocar
    QAbstractItemModel *m = w->cxGridDB2->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tipos de precio"));
    // The tooltip of column 3 differs from its header text; column 3 holds the increase/decrease
    // check.
    EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Aumentar / Disminuir"));

    // Un clic en la lista de solo lectura no la cambia
    QTest::mouseClick(w->vMoneda1, Qt::LeftButton);
    EXPECT_EQ(w->vMoneda1->currentText(), QStringLiteral("Moneda nacional"));

    w->bEdit->click();
    // Pressing edit a second time does not toggle the mode back; the button stays down.
    w->bEdit->click(); // sigue abajo
    EXPECT_TRUE(w->modoEdicion());
    EXPECT_FALSE(w->vAddress->isReadOnly());
    EXPECT_FALSE(w->vExe->soloLectura());
    EXPECT_FALSE(w->vExe->boton()->isHidden());
    EXPECT_FALSE(w->vMoneda1->soloLectura());
    EXPECT_TRUE(w->chPromo->isEnabled());
    EXPECT_TRUE(w->vListaPrecios->isEnabled());
    // This control stays disabled even in edit mode.
    EXPECT_FALSE(w->cmClavealt->isEnabled());
    EXPECT_TRUE(w->cxGridDB2->isEnabled());

    // Lo escrito pasa a mayúsculas; el botón del archivo abre el selector con su filtro
    w->vFolio->clear();
    // Typed text is converted to upper case as it goes in, so "cp12" shows as "CP12".
    QTest::keyClicks(w->vFolio, QStringLiteral("cp12"));
    EXPECT_EQ(w->vFolio->text(), QStringLiteral("CP12"));
    // GuionArchivos scripts the file-dialog answer and records each request, so the test can check
    // the filter that was used.
    GuionArchivos archivos;
    archivos.agrega(QStringLiteral("/opt/ptcomm/PtComm.exe"));
    w->vExe->boton()->click();
    EXPECT_EQ(w->vExe->text(), QStringLiteral("/opt/ptcomm/PtComm.exe"));
    ASSERT_EQ(archivos.solicitudes().size(), 1);
    EXPECT_EQ(archivos.solicitudes()[0].filtro, QStringLiteral("Ejecutables (*.exe)"));
}

TEST_F(Configura, ListasCamposYFolioSeGuardanPorPosicion)
{
    // Cuatro atributos de artículos: dos pasan a otro objeto durante la prueba
    sql(QStringLiteral("UPDATE atributos SET clave_objeto = 'CLIENTES' WHERE nombre IN ('Color', 'Material')"));
    struct Restaura
    {
        // The destructor restores the attributes even when an ASSERT below returns early, so later
        // tests see all six again.
        ~Restaura()
        {
            Configura::sql(QStringLiteral(
                "UPDATE atributos SET clave_objeto = 'ARTICULOS' WHERE nombre IN ('Color', 'Material')"));
        }
    } restaura;
    // El INI tenía valores viejos
    ArchivoIni ini(RutaIni());
    // Stale INI values. The test checks below that saving blanks them rather than leaving them
    // behind.
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("listaprecios1"), QStringLiteral("99"));
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("listaClaves2"), QStringLiteral("98"));

    TfConfigura *w = abreEnEdicion();
    // Orden por nombre: Afiliados, Distribuidor, Mayoreo, Precio de lista, Web
    ASSERT_EQ(w->ajustes().nombresPrecios,
              (QStringList{QStringLiteral("Afiliados"), QStringLiteral("Distribuidor"), QStringLiteral("Mayoreo"),
                           QStringLiteral("Precio de lista"), QStringLiteral("Web")}));
    w->vListaPrecios->quitaSeleccion();
    // Marking order does not matter. The text always follows list position, giving
    // "Afiliados,Mayoreo,Web".
    for (int i : {4, 0, 2}) // marcadas en otro orden
        w->vListaPrecios->marca(i, true);
    EXPECT_EQ(w->vListaPrecios->texto(), QStringLiteral("Afiliados,Mayoreo,Web"));
    w->vListaClaves->marca(0, false);
    w->vListaClaves->marca(1, true);
    ASSERT_EQ(w->vCamposPart->cantidad(), 4);
    w->vCamposPart->marca(1, true);
    w->vCamposPart->marca(3, true);
    w->vFolio->setText(QStringLiteral("A1"));
    ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();

    // Marked lists are packed into the first slots in list order. Marking lists 0, 2 and 4 fills
    // slots 1 to 3 with the Afiliados, Mayoreo and Web ids, and slots 4 and 5 are stored empty.
    EXPECT_EQ(valor(QStringLiteral("listaprecios1")), idPrecio(QStringLiteral("Afiliados")));
    EXPECT_EQ(valor(QStringLiteral("listaprecios2")), idPrecio(QStringLiteral("Mayoreo")));
    EXPECT_EQ(valor(QStringLiteral("listaprecios3")), idPrecio(QStringLiteral("Web")));
    EXPECT_EQ(valor(QStringLiteral("listaprecios4")), QString());
    EXPECT_EQ(valor(QStringLiteral("listaprecios5")), QString());
    const auto rol = [](const char *n) {
        return QString::number(id(QStringLiteral("roles_claves_articulos"), QStringLiteral("rol_clave_art_id"),
                                  QString::fromUtf8(n)));
    };
    EXPECT_EQ(valor(QStringLiteral("listaClaves1")), rol("Código de barras"));
    EXPECT_EQ(valor(QStringLiteral("listaClaves2")), QString());
    const auto atributo = [](const char *n) {
        return QString::number(id(QStringLiteral("atributos"), QStringLiteral("atributo_id"), QString::fromUtf8(n)));
    };
    // Por nombre: Fecha de revisión, Garantía (meses), Hecho en México, VALOR_PUNTOS
    EXPECT_EQ(valor(QStringLiteral("CampoPartEtiqueta1")), QString());
    EXPECT_EQ(valor(QStringLiteral("CampoPartEtiqueta2")), atributo("Garantía (meses)"));
    EXPECT_EQ(valor(QStringLiteral("CampoPartEtiqueta3")), QString());
    EXPECT_EQ(valor(QStringLiteral("CampoPartEtiqueta4")), atributo("VALOR_PUNTOS"));
    // The folio is stored as its letter prefix plus the number padded with zeros to nine
    // characters: "A1" becomes "A" plus "00000001".
    EXPECT_EQ(valor(QStringLiteral("FolioCambioPrecios")), QStringLiteral("A00000001"));
    // El INI queda en blanco, una clave por lista y por rol
    for (int p = 1; p <= 5; ++p) {
        EXPECT_TRUE(ini.existeClave(QStringLiteral("Etiquetas"), QStringLiteral("listaprecios%1").arg(p)));
        EXPECT_EQ(ini.leeTexto(QStringLiteral("Etiquetas"), QStringLiteral("listaprecios%1").arg(p), QStringLiteral("x")),
                  QString());
    }
    EXPECT_EQ(ini.leeTexto(QStringLiteral("Etiquetas"), QStringLiteral("listaClaves2"), QStringLiteral("x")), QString());
    EXPECT_TRUE(ini.existeClave(QStringLiteral("Etiquetas"), QStringLiteral("listaClaves3")));

    // Al abrir de nuevo se ve lo guardado
    w = abre();
    // Reopening marks the same entries, so stored ids map back to positions in the current order.
    EXPECT_EQ(w->vListaPrecios->marcas(), (QList<bool>{true, false, true, false, true}));
    EXPECT_EQ(w->vListaClaves->marcas(), (QList<bool>{false, true, false}));
    EXPECT_EQ(w->vCamposPart->marcas(), (QList<bool>{false, true, false, true}));
    EXPECT_EQ(w->vFolio->text(), QStringLiteral("A1"));

    // Folios: vacío y más largo que nueve
    struct Caso
    {
        const char *escrito, *guardado, *mostrado;
    };
    // Edge cases: an empty folio is stored as nine zeros but shown blank. A folio longer than nine
    // characters is stored unpadded. "CP120" pads its digits to "CP0000120" and shows as typed.
    for (const Caso &c : {Caso{"", "000000000", ""}, Caso{"A1234567890", "A1234567890", "A1234567890"},
                          Caso{"CP120", "CP0000120", "CP120"}}) {
        w = abreEnEdicion();
        w->vFolio->setText(QString::fromUtf8(c.escrito));
        ASSERT_TRUE(guarda(w)) << c.escrito;
        EXPECT_EQ(valor(QStringLiteral("FolioCambioPrecios")), QString::fromUtf8(c.guardado)) << c.escrito;
        w = abre();
        EXPECT_EQ(w->vFolio->text(), QString::fromUtf8(c.mostrado)) << c.escrito;
    }
}

TEST_F(Configura, ValoresNoNumericosNoMarcanNada)
{
    TfConfigura *w = abre();
    // The first opening creates the empty keys. The UPDATEs below can only change rows that
    // already exist.
    delete w;
    // Non-numeric ids must be ignored without a message. listaprecios2 holds a valid id, so Web
    // ends up as the only marked list.
    sql(QStringLiteral("UPDATE tlv_registro SET valor = 'abc' WHERE nombre IN ('listaprecios1', 'moneda1',"
                       " 'CampoPartEtiqueta1', 'Rol_clave_etiquetas', 'com')"));
    sql(QStringLiteral("UPDATE tlv_registro SET valor = '%1' WHERE nombre = 'listaprecios2'")
            .arg(idPrecio(QStringLiteral("Web"))));
    w = abre();
    EXPECT_EQ(m_respondedor.cuantos(), 0);
    EXPECT_EQ(w->vListaPrecios->texto(), QStringLiteral("Web"));
    EXPECT_EQ(w->vMoneda1->currentIndex(), -1);
    EXPECT_EQ(w->vRol->currentIndex(), -1);
    EXPECT_EQ(w->vCamposPart->texto(), QString());
    // A non-numeric port falls back to the default of 1.
    EXPECT_EQ(w->vCOM->value(), 1);
}

TEST_F(Configura, CasillasSiNoIdaYVuelta)
{
    // Cada clave con su control: solo esa en "S" al abrir, y se guarda igual
    const QStringList claves{QStringLiteral("SeleccionarPrecio"), QStringLiteral("SeleccionarClave"),
                             QStringLiteral("ModificaPrecio"),    QStringLiteral("ModifP1"),
                             QStringLiteral("DescArtsCostoCero"), QStringLiteral("UsarMarckup"),
                             QStringLiteral("AumentarMarckup"),   QStringLiteral("DisminuirMarckup"),
                             QStringLiteral("ActualizarMarckup"), QStringLiteral("Precio promo")};
    // Buttons in the same order as claves, so index j pairs each key with its control.
    auto controles = [](TfConfigura *w) {
        return QList<QAbstractButton *>{w->chPrecio,    w->chklistaClaves,      w->ChPreciosModif, w->chModifP1,
                                        w->chDescArtsCostoCero, w->chkMarckup, w->ram,           w->rDm,
                                        w->ChkActmark,  w->chPromo};
    };
    // Opening once creates all the keys. Each pass then sets exactly one of them to "S" through
    // SQL.
    delete abre(); // crea las claves vacías
    for (int i = 0; i < claves.size(); ++i) {
        QStringList si{claves[i]};
        // Turning on the markup check alone fails validation, so the increase option is switched
        // on with it.
        if (claves[i] == QLatin1String("UsarMarckup"))
            si << QStringLiteral("AumentarMarckup"); // si no, no pasa la validación
        for (const QString &c : claves)
            sql(QStringLiteral("UPDATE tlv_registro SET valor = '%1' WHERE nombre = '%2'")
                    .arg(si.contains(c) ? QStringLiteral("S") : QStringLiteral("N"), c));
        TfConfigura *w = abreEnEdicion();
        const QList<QAbstractButton *> b = controles(w);
        for (int j = 0; j < claves.size(); ++j)
            EXPECT_EQ(b[j]->isChecked(), si.contains(claves[j])) << claves[i].toStdString() << " / " << claves[j].toStdString();
        ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();
        for (const QString &c : claves)
            EXPECT_EQ(valor(c), si.contains(c) ? QStringLiteral("S") : QStringLiteral("N"))
                << claves[i].toStdString() << " / " << c.toStdString();
    }
}

TEST_F(Configura, ListasDeUnaEleccionYColumnasIdaYVuelta)
{
    TfConfigura *w = abreEnEdicion();
    // The lists store ids, not text. The checks below compare the saved values with the ids found
    // by name.
    w->vMoneda1->setCurrentIndex(w->vMoneda1->findText(QStringLiteral("Dólar estadounidense")));
    w->vRol->setCurrentIndex(w->vRol->findText(QStringLiteral("Código de barras")));
    w->vAlmacenLoc->setCurrentIndex(w->vAlmacenLoc->findText(QStringLiteral("Bodega norte")));
    w->vExcelClave->setText(QStringLiteral("AB"));
    w->vExcelNombre->setText(QStringLiteral("D"));
    w->vExcelUnidades->setText(QStringLiteral("XFD"));
    w->vExcelRenglon->setValue(7);
    w->vExcelClaveCP->setText(QStringLiteral("C"));
    w->vExcelCostoCP->setText(QStringLiteral("E"));
    w->vExcelRenglonCP->setValue(3);
    w->vCOM->setValue(19);
    w->vAddress->setText(QStringLiteral("C"));
    ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(valor(QStringLiteral("moneda1")),
              QString::number(id(QStringLiteral("monedas"), QStringLiteral("moneda_id"),
                                 QStringLiteral("Dólar estadounidense"))));
    EXPECT_EQ(valor(QStringLiteral("Rol_clave_etiquetas")),
              QString::number(id(QStringLiteral("roles_claves_articulos"), QStringLiteral("rol_clave_art_id"),
                                 QStringLiteral("Código de barras"))));
    EXPECT_EQ(valor(QStringLiteral("AlmacenLocalizacion")),
              QString::number(id(QStringLiteral("almacenes"), QStringLiteral("almacen_id"),
                                 QStringLiteral("Bodega norte"))));
    // Only the label key role was set, so the alternate-role key stays empty.
    EXPECT_EQ(valor(QStringLiteral("Rol_clave_alterna")), QString());
    const std::pair<const char *, const char *> guardados[] = {
        {"ImpExcelClaveStr", "AB"}, {"ImpExcelNombreStr", "D"},  {"ImpExcelUnidadesStr", "XFD"},
        {"ImpExcelRenglon", "7"},   {"ImpExcelClaveStrCP", "C"}, {"ImpExcelCostoStrCP", "E"},
        {"ImpExcelRenglonCP", "3"}, {"com", "19"},               {"pt_address", "C"}};
    // Letter fields are saved as typed, including a three-letter value, and spin boxes are saved
    // as plain numbers.
    for (const auto &[clave, esperado] : guardados)
        EXPECT_EQ(valor(QString::fromLatin1(clave)), QString::fromLatin1(esperado)) << clave;

    w = abre();
    EXPECT_EQ(w->vMoneda1->currentText(), QStringLiteral("Dólar estadounidense"));
    EXPECT_EQ(w->vRol->currentText(), QStringLiteral("Código de barras"));
    EXPECT_EQ(w->vAlmacenLoc->currentText(), QStringLiteral("Bodega norte"));
    EXPECT_EQ(w->vExcelUnidades->text(), QStringLiteral("XFD"));
    EXPECT_EQ(w->vExcelRenglon->value(), 7);
    EXPECT_EQ(w->vExcelRenglonCP->value(), 3);
    EXPECT_EQ(w->vCOM->value(), 19);
    EXPECT_EQ(w->vAddress->text(), QStringLiteral("C"));
}

TEST_F(Configura, RejillaDePreciosACapturar)
{
    const QString lista = idPrecio(QStringLiteral("Precio de lista"));
    const QString mayoreo = idPrecio(QStringLiteral("Mayoreo"));
    const QString web = idPrecio(QStringLiteral("Web"));
    const QString distribuidor = idPrecio(QStringLiteral("Distribuidor"));
    // Two capture rows: Lista at position 0 with 10, and Mayoreo at position 1 with 5.5.
    sql(QStringLiteral("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                       " VALUES (%1, 'Lista', 10, 0, 'S')").arg(lista));
    sql(QStringLiteral("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                       " VALUES (%1, 'Mayoreo', 5.5, 1, 'N')").arg(mayoreo));
    const QStringList antes = listasCaptura();

    TfConfigura *w = abreEnEdicion();
    QAbstractItemModel *m = w->cxGridDB2->model();
    // Se cargan en el orden del margen
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Mayoreo"));
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("5.50"));
    EXPECT_EQ(m->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("Lista"));
    EXPECT_EQ(m->index(1, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Un renglón repetido: falla el guardado y no queda nada escrito (una sola transacción)
    const QString folioAntes = valor(QStringLiteral("FolioCambioPrecios"));
    // A new row that repeats the Mayoreo list must make the whole save fail.
    w->agregaRenglon();
    ASSERT_TRUE(m->setData(m->index(2, 0), mayoreo.toLongLong()));
    ASSERT_TRUE(m->setData(m->index(2, 1), QStringLiteral("Otra")));
    w->vFolio->setText(QStringLiteral("B7"));
    EXPECT_FALSE(guarda(w));
    ASSERT_EQ(m_respondedor.cuantos(), 1);
    // The error text starts with a fixed prefix and two carriage returns. The length check shows
    // that more detail follows the prefix.
    EXPECT_TRUE(m_respondedor.ultimo().texto.startsWith(QStringLiteral("Error al guardar los precios: \r\r")))
        << m_respondedor.ultimo().texto.toStdString();
    EXPECT_GT(m_respondedor.ultimo().texto.size(), 36);
    EXPECT_EQ(m_respondedor.ultimo().titulo, QStringLiteral("Error"));
    EXPECT_EQ(m_respondedor.ultimo().flags, MsjError);
    // All the settings are written in one transaction, so neither the capture rows, the folio nor
    // the fresh-base default for the first letter field were kept.
    EXPECT_EQ(listasCaptura(), antes);
    // Ni lo de antes del reemplazo ni lo de después quedó escrito
    EXPECT_EQ(valor(QStringLiteral("FolioCambioPrecios")), folioAntes);
    EXPECT_NE(folioAntes, QStringLiteral("B00000007"));
    EXPECT_EQ(valor(QStringLiteral("ImpExcelClaveStr")), QString());

    // Se corrige; un renglón sin nombre corto no se guarda ni cuenta posición
    ASSERT_TRUE(m->setData(m->index(2, 0), web.toLongLong()));
    ASSERT_TRUE(m->setData(m->index(2, 2), 7.25));
    ASSERT_TRUE(m->setData(m->index(2, 3), int(Qt::Checked), Qt::CheckStateRole));
    w->agregaRenglon();
    ASSERT_TRUE(m->setData(m->index(3, 0), distribuidor.toLongLong()));
    // A blank name counts as empty. The row is skipped on save and takes no position, so the
    // Distrib row after it gets position 3, not 4.
    ASSERT_TRUE(m->setData(m->index(3, 1), QStringLiteral("   ")));
    // El renglón sin nombre va antes que uno con nombre
    w->agregaRenglon();
    ASSERT_TRUE(m->setData(m->index(4, 0), distribuidor.toLongLong()));
    ASSERT_TRUE(m->setData(m->index(4, 1), QStringLiteral("Distrib")));
    ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();
    // Positions are renumbered from 0 in grid order. An empty percentage is saved as 0.00 and an
    // unchecked box as N.
    EXPECT_EQ(listasCaptura(), (QStringList{mayoreo + QStringLiteral("|Mayoreo|5.50|0|N"),
                                            lista + QStringLiteral("|Lista|10.00|1|S"),
                                            web + QStringLiteral("|Otra|7.25|2|S"),
                                            distribuidor + QStringLiteral("|Distrib|0.00|3|N")}))
        << listasCaptura().join(QLatin1Char(' ')).toStdString();
}

TEST_F(Configura, GuardarSinModificarNoEscribeNada)
{
    sql(QStringLiteral("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                       " VALUES (%1, 'Lista', 10, 0, 'N')").arg(idPrecio(QStringLiteral("Precio de lista"))));
    TfConfigura *w = abre();
    const auto antes = foto();
    w->vFolio->setText(QStringLiteral("Z9"));
    w->vListaPrecios->marca(0, true);
    QAbstractItemModel *m = w->cxGridDB2->model();
    // In view mode the increase check can still be toggled, but the name column cannot be edited.
    ASSERT_TRUE(m->setData(m->index(0, 3), int(Qt::Checked), Qt::CheckStateRole)); // se puede aun en consulta
    EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("Otro")));               // esta no
    // Saving in view mode closes the window and writes nothing, even though the folio, a list mark
    // and a grid check were changed.
    EXPECT_TRUE(guarda(w));
    EXPECT_EQ(foto(), antes);
    EXPECT_EQ(m_respondedor.cuantos(), 0);
}

// La conexión de la estación se corta a mitad del guardado: no queda ningún ajuste escrito, la
// ventana lo dice y sigue abierta con lo capturado
TEST_F(Configura, CorteDeConexionAMitadDelGuardadoNoEscribeNada)
{
    sql(QStringLiteral("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                       " VALUES (%1, 'Lista', 10, 0, 'N')").arg(idPrecio(QStringLiteral("Precio de lista"))));
    QString error;
    // A second session with its own connection. Only that connection is cut later; the shared
    // session stays usable for the checks.
    std::unique_ptr<Sesion> estacion = SesionPrueba::abre(*s_erp, {}, &error);
    ASSERT_NE(estacion, nullptr) << error.toStdString();
    QPointer<TfConfigura> w = new TfConfigura(*estacion);
    w->show();
    const auto antes = foto();
    w->bEdit->click();
    w->vExe->setText(QString());
    w->vListaClaves->marca(0, true);
    w->vFolio->setText(QStringLiteral("Z9"));
    w->vListaPrecios->marca(1, true);

    const qint64 id = estacion->fbDatabase.idConexion();
    int escritos = 0;
    // alEscribir is called with the number of values written so far. When it reaches 12 the hook
    // deletes that connection's row from MON$ATTACHMENTS through the shared session, which in
    // Firebird ends the attachment.
    w->ajustes().alEscribir = [&](int n) {
        escritos = n;
        if (n != 12)
            return;
        Transaccion t(s_sesion->fbDatabase);
        Consulta q(s_sesion->fbDatabase, t);
        q.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"));
        q.asigna(QStringLiteral("id"), id);
        q.ejecuta();
        t.confirma();
    };
    w->bSave->click();
    // At least 12 shows the hook was reached. The later writes then fail, and the error and
    // rollback below follow from that.
    EXPECT_GE(escritos, 12);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(m_respondedor.cuantos(), 1);
    EXPECT_TRUE(m_respondedor.ultimo().texto.startsWith(QStringLiteral("Error al guardar la configuración")))
        << m_respondedor.ultimo().texto.toStdString();
    // The snapshot is unchanged, so the first 12 values were rolled back too. The window stays
    // open and keeps what was entered.
    EXPECT_EQ(foto(), antes);
    EXPECT_EQ(w->vFolio->text(), QStringLiteral("Z9"));
    // The window is deleted before the session it was built on is reset.
    delete w.data();
    estacion.reset();
}

TEST_F(Configura, Validaciones)
{
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/PtComm.exe");
    {
        // An empty file is enough; the check is only that the path exists.
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Caso
    {
        const char *nombre;
        std::function<void(TfConfigura *)> cambia;
        const char *mensaje; // nullptr: guarda
        // -1 means the rejection does not switch tabs, so the tab set below stays current.
        int pagina;          // pestaña que queda (-1: la que estaba)
        const char *foco = nullptr; // control que queda con el foco
    };
    const QString exeExiste = exe;
    const Caso casos[] = {
        {"ruta en blanco", [](TfConfigura *w) { w->vExe->setText(QStringLiteral("  ")); }, nullptr, 0},
        {"archivo que existe", [exeExiste](TfConfigura *w) { w->vExe->setText(exeExiste); }, nullptr, 0},
        {"archivo que falta", [exeExiste](TfConfigura *w) { w->vExe->setText(exeExiste + QStringLiteral("x")); },
         "Indique un archivo válido para el programa ptComm", 0, "vExe"},
        {"sin lista de precios", [](TfConfigura *w) { w->vListaPrecios->quitaSeleccion(); },
         "Seleccione una lista de precios", 0, "vListaPrecios"},
        {"sin rol de clave", [](TfConfigura *w) { w->vListaClaves->quitaSeleccion(); }, "Seleccione una clave", 1, "vListaClaves"},
        {"markup sin aumentar ni disminuir", [](TfConfigura *w) { w->chkMarckup->setChecked(true); },
         "Seleccione si aumentar o disminuir el Markup.", -1},
        {"markup que disminuye",
         [](TfConfigura *w) {
             w->chkMarckup->setChecked(true);
             w->rDm->setChecked(true);
         },
         nullptr, 0},
    };
    for (const Caso &c : casos) {
        m_respondedor.limpia();
        TfConfigura *w = abreEnEdicion();
        // Starting on tab 2 shows which tab a rejection switches to: tab 0 for the program and
        // price list, tab 1 for the key roles.
        w->Paginas->setCurrentIndex(2);
        c.cambia(w);
        const bool cerrada = guarda(w);
        // A passing case must close the window without any message.
        if (!c.mensaje) {
            EXPECT_TRUE(cerrada) << c.nombre << ": " << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(m_respondedor.cuantos(), 0) << c.nombre;
            continue;
        }
        EXPECT_FALSE(cerrada) << c.nombre;
        ASSERT_EQ(m_respondedor.cuantos(), 1) << c.nombre;
        EXPECT_EQ(m_respondedor.ultimo().texto, QString::fromUtf8(c.mensaje)) << c.nombre;
        EXPECT_EQ(m_respondedor.ultimo().titulo, QStringLiteral("Aviso del sistema")) << c.nombre;
        EXPECT_EQ(m_respondedor.ultimo().flags, MsjInformacion) << c.nombre;
        EXPECT_EQ(w->Paginas->currentIndex(), c.pagina < 0 ? 2 : c.pagina) << c.nombre;
        if (c.foco) {
            QWidget *foco = w->focusWidget();
            // The focus may land on an unnamed editor inside a composite control, so the loop
            // climbs to the first ancestor that has a name.
            while (foco && foco->objectName().isEmpty())
                foco = foco->parentWidget(); // el editor dentro del selector de archivo
            ASSERT_TRUE(foco) << c.nombre;
            EXPECT_EQ(foco->objectName(), QString::fromLatin1(c.foco)) << c.nombre;
        }
        // A rejected save keeps the window in edit mode so the input can be corrected.
        EXPECT_TRUE(w->modoEdicion()) << c.nombre;
    }
    // Lo último guardado: disminuir el markup
    EXPECT_EQ(valor(QStringLiteral("UsarMarckup")), QStringLiteral("S"));
    EXPECT_EQ(valor(QStringLiteral("AumentarMarckup")), QStringLiteral("N"));
    EXPECT_EQ(valor(QStringLiteral("DisminuirMarckup")), QStringLiteral("S"));
}

TEST_F(Configura, BarTenderPrimeroConOmisionesLuegoVacio)
{
    TfConfigura *w = abreEnEdicion();
    // First save with Impresion empty: the printer-group defaults are written, and Impresion
    // becomes "C".
    ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(valor(QStringLiteral("BarTenderExe")), QString());
    EXPECT_EQ(valor(QStringLiteral("BarTenderParams")), QStringLiteral("/P /X"));
    EXPECT_EQ(valor(QStringLiteral("BarTenderText")), QStringLiteral("C:\\Tolvanix\\Etiquetas\\ARTS_PRECIO.TXT"));
    EXPECT_EQ(valor(QStringLiteral("CarpetaFormatos")), QStringLiteral("C:\\Tolvanix\\Etiquetas\\Formatos\\"));
    EXPECT_EQ(valor(QStringLiteral("Impresion")), QStringLiteral("C"));
    // Otros valores de la primera vez
    EXPECT_EQ(valor(QStringLiteral("com")), QStringLiteral("1"));
    EXPECT_EQ(valor(QStringLiteral("pt_address")), QStringLiteral("A"));
    EXPECT_EQ(valor(QStringLiteral("moneda1")),
              QString::number(id(QStringLiteral("monedas"), QStringLiteral("moneda_id"),
                                 QStringLiteral("Moneda nacional"))));
    EXPECT_EQ(valor(QStringLiteral("ImpExcelRenglon")), QStringLiteral("2"));
    EXPECT_EQ(valor(QStringLiteral("ImpExcelCostoStrCP")), QStringLiteral("B"));
    EXPECT_EQ(valor(QStringLiteral("Precio promo")), QStringLiteral("N"));
    EXPECT_EQ(valor(QStringLiteral("Rol_clave_etiquetas")), QString());

    // Con "C" guardado: impresión directa, campos vacíos y bloqueados, rejilla apagada
    w = abre();
    EXPECT_TRUE(w->rCom->isChecked());
    EXPECT_EQ(w->vBarParam2->text(), QString());
    EXPECT_EQ(w->vBarText2->text(), QString());
    EXPECT_TRUE(w->vBarParam2->isReadOnly());
    EXPECT_FALSE(w->cxGridDB2->isEnabled());
    w->bEdit->click();
    EXPECT_TRUE(w->cxGridDB2->isEnabled());
    w->vExe->setText(QString());
    ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();
    // Saving again writes those four fields empty rather than restoring their defaults.
    for (const char *c : {"BarTenderExe", "BarTenderParams", "BarTenderText", "CarpetaFormatos"})
        EXPECT_EQ(valor(QString::fromLatin1(c)), QString()) << c;
    EXPECT_EQ(valor(QStringLiteral("Impresion")), QStringLiteral("C"));
}

TEST_F(Configura, TecladoDeLaRejilla)
{
    TfConfigura *w = abre();
    RejillaCaptura *g = w->cxGridDB2;
    MemTable &t = s_sesion->datos().mCmpPrecios;
    // Focus-in events are sent directly, so the test does not depend on real window focus.
    QFocusEvent entra(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(g, &entra);
    // Entering the grid in view mode adds no row.
    EXPECT_EQ(t.cantidad(), 0); // en consulta no agrega

    w->bEdit->click();
    QApplication::sendEvent(g, &entra);
    // In edit mode, entering the grid while the table is empty adds one row and puts the cursor on
    // its first cell.
    ASSERT_EQ(t.cantidad(), 1); // entrar en edición con la tabla vacía agrega uno
    QAbstractItemModel *m = g->model();
    EXPECT_EQ(g->currentIndex(), m->index(0, 0));
    // Return moves to the next column in the same row.
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(g->currentIndex(), m->index(0, 1));
    // Escribir el nombre en su editor y Enter: se guarda y pasa al porcentaje
    g->edit(g->currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(g->indexWidget(g->currentIndex()));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Menudeo"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Menudeo"));
    EXPECT_EQ(g->currentIndex(), m->index(0, 2));
    // Sin lista de precios, Enter en el porcentaje vuelve al principio del mismo renglón
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(t.cantidad(), 1);
    EXPECT_EQ(g->currentIndex(), m->index(0, 0));
    // Con lista, Enter en "Aumentar" agrega un renglón y va a él
    ASSERT_TRUE(m->setData(m->index(0, 0), idPrecio(QStringLiteral("Web")).toLongLong()));
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Web"));
    g->setCurrentIndex(m->index(0, 3));
    // Enter on the keypad acts like Return. On the last column of a row that has a price list, it
    // appends a row whose increase box is unchecked and moves to it.
    QTest::keyClick(g, Qt::Key_Enter);
    EXPECT_EQ(t.cantidad(), 2);
    EXPECT_EQ(g->currentIndex(), m->index(1, 0));
    EXPECT_FALSE(m->index(1, 3).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    // Ctrl+Supr borra sin preguntar
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(t.cantidad(), 1);
    EXPECT_EQ(m_respondedor.cuantos(), 0);
}

TEST(ConfiguraFormato, PorcentajeConDosACincoDecimales)
{
    // At least two decimals and at most five, with extra zeros trimmed. 1.234564 rounds to
    // 1.23456. -0.000001 rounds to zero and shows as "0.00" without a minus sign.
    EXPECT_EQ(FormatoPorcentaje(5), QStringLiteral("5.00"));
    EXPECT_EQ(FormatoPorcentaje(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(FormatoPorcentaje(1.23456), QStringLiteral("1.23456"));
    EXPECT_EQ(FormatoPorcentaje(1.234564), QStringLiteral("1.23456"));
    EXPECT_EQ(FormatoPorcentaje(-3.125), QStringLiteral("-3.125"));
    EXPECT_EQ(FormatoPorcentaje(-0.000001), QStringLiteral("0.00"));
}

TEST(ConfiguraLista, MenuDeMarcas)
{
    ComboMarcas c;
    // texto joins the marked names with commas in item order and does not escape them, so a name
    // that contains a comma stays as is.
    c.ponElementos({QStringLiteral("Uno"), QStringLiteral("Dos, con coma"), QStringLiteral("Tres")});
    c.marca(1, true);
    EXPECT_EQ(c.texto(), QStringLiteral("Dos, con coma"));
    // Inverting flips every mark: only index 1 was marked, so indexes 0 and 2 end up marked.
    c.invierteSeleccion();
    EXPECT_EQ(c.marcas(), (QList<bool>{true, false, true}));
    c.seleccionaTodo();
    EXPECT_EQ(c.texto(), QStringLiteral("Uno,Dos, con coma,Tres"));
    c.quitaSeleccion();
    EXPECT_EQ(c.texto(), QString());

    // Un clic en la lista desplegada marca y la deja abierta; otro desmarca
    c.show();
    c.showPopup();
    QWidget *vista = c.view()->viewport();
    const QPoint punto = c.view()->visualRect(c.model()->index(2, 0)).center();
    // A click on an item in the open list toggles it and keeps the list open, so several items can
    // be marked in one visit.
    QTest::mouseClick(vista, Qt::LeftButton, {}, punto);
    EXPECT_EQ(c.marcas(), (QList<bool>{false, false, true}));
    EXPECT_TRUE(c.view()->isVisible());
    QTest::mouseClick(vista, Qt::LeftButton, {}, punto);
    EXPECT_EQ(c.texto(), QString());
    // Espacio alterna la entrada actual
    c.view()->setCurrentIndex(c.model()->index(0, 0));
    // Space toggles the current item of the open list.
    QTest::keyClick(c.view(), Qt::Key_Space);
    EXPECT_EQ(c.texto(), QStringLiteral("Uno"));
    c.hidePopup();
}

TEST(ConfiguraLista, AbrirConUnClicNoCambiaLasMarcas)
{
    // La lista aparece bajo el ratón: el botón que se suelta es el del clic que la abrió
    ComboMarcas c;
    c.ponElementos({QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")});
    c.marca(0, true);
    c.show();
    // Pressing the mouse opens the list under the pointer. Releasing that same button over any row
    // belongs to the opening click and must not toggle anything.
    QTest::mousePress(&c, Qt::LeftButton, {}, c.rect().center());
    ASSERT_TRUE(c.view()->isVisible());
    QWidget *vista = c.view()->viewport();
    for (int fila = 0; fila < 3; ++fila) {
        const QPoint punto = c.view()->visualRect(c.model()->index(fila, 0)).center();
        QTest::mouseRelease(vista, Qt::LeftButton, {}, punto);
        EXPECT_EQ(c.marcas(), (QList<bool>{true, false, false})) << fila;
    }
    EXPECT_TRUE(c.view()->isVisible());
    // Un clic completo dentro de la lista sí marca
    QTest::mouseClick(vista, Qt::LeftButton, {}, c.view()->visualRect(c.model()->index(1, 0)).center());
    EXPECT_EQ(c.marcas(), (QList<bool>{true, true, false}));
    c.hidePopup();
}

#if __has_include("labels/col_Cenefa.h")
#include "common/ComboMarcas.h"
#include "labels/col_Cenefa.h"

TEST_F(Configura, LaVentanaDeEtiquetasAbreConLoElegido)
{
    // Saves a known choice first, then opens the labels window, which has to read that choice
    // back.
    TfConfigura *w = abreEnEdicion();
    w->vListaPrecios->quitaSeleccion();
    for (int i : {0, 2, 4}) // Afiliados, Mayoreo, Web
        w->vListaPrecios->marca(i, true);
    w->vListaClaves->quitaSeleccion();
    w->vListaClaves->marca(1, true); // Código de barras
    w->vListaClaves->marca(2, true); // Código de empaque
    // With chPrecio on and chklistaClaves off, the labels window must leave its price list
    // editable and its key list read-only.
    w->chPrecio->setChecked(true);   // se puede cambiar la lista de precios
    w->chklistaClaves->setChecked(false);
    w->vRol->setCurrentIndex(0);
    ASSERT_TRUE(guarda(w)) << m_respondedor.textos().join(QLatin1Char('\n')).toStdString();

    std::unique_ptr<TMForm> etiquetas(CreaCol_Cenefa(*s_sesion, nullptr));
    ASSERT_NE(etiquetas, nullptr);
    // The unique_ptr owns the window, so deleting it on close is switched off; otherwise the
    // window could be deleted twice.
    etiquetas->setAttribute(Qt::WA_DeleteOnClose, false);
    etiquetas->show();
    auto *e = qobject_cast<Tfcol_Cenefa *>(etiquetas.get());
    ASSERT_NE(e, nullptr);
    // The names are sorted before comparing, so the result does not depend on the labels window's
    // own order.
    QStringList precios = e->cbPrecio->nombresMarcados();
    precios.sort();
    EXPECT_EQ(precios, (QStringList{QStringLiteral("Afiliados"), QStringLiteral("Mayoreo"), QStringLiteral("Web")}));
    QStringList claves = e->cbClaves->nombresMarcados();
    claves.sort();
    EXPECT_EQ(claves, (QStringList{QStringLiteral("Código de barras"), QStringLiteral("Código de empaque")}));
    EXPECT_FALSE(e->cbPrecio->soloLectura());
    EXPECT_TRUE(e->cbClaves->soloLectura());
    // Any message raised while the labels window opens fails the test.
    for (const MensajeMostrado &m : m_respondedor.mensajes())
        ADD_FAILURE() << m.texto.toStdString();
}
#endif
