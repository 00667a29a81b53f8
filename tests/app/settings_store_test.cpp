// The settings file: its text form, the registry read rules, the fixed read order
// with the stop-at-first-failure rule, and a store that cannot be read or written.
#include "app/settings_store.h"

#include <QtTest>

using namespace zentrik;

namespace {

// StoreWith puts this section line between the file header and the value lines, so that those
// values belong to the key the store reads.
constexpr const char* kKeyLine = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvane\\Zentrik]\n";

// A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
// carries on. The file is closed when the function returns, so the bytes are complete before a
// store opens it.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Qt Test calls each private slot as a test, after init() and, for a slot with a matching _data
// function, once per row. The helper above the slots is not a slot and so is not run as a test.
class SettingsStoreTest : public QObject {
  Q_OBJECT

 private:
  // One folder serves all the tests of this object and is removed with it; init() only resets the
  // settings file inside.
  QTemporaryDir dir_;
  QString path_;

  // A store whose file holds the given value lines under the key.
  SettingsStore StoreWith(const QByteArray& lines) {
    WriteFile(path_, QByteArray("Windows Registry Editor Version 5.00\n\n") + kKeyLine + lines);
    SettingsStore store(path_.toStdString());
    store.Open();
    return store;
  }

 private slots:
  // Runs before each test and each data row, so a row never sees the file of the row before it and
  // firstRunThenRestart starts with no file at all.
  void init() {
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath("Telvane/Zentrik.reg");
    // QFile does not create missing folders, so WriteFile would fail without this one.
    QDir(dir_.path()).mkpath("Telvane");
    QFile::remove(path_);
  }

  void readRules_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("asInteger");
    QTest::addColumn<QString>("expected");  // value read, or the failure text
    struct Row {
      const char* name;
      const char* line;
      bool as_integer;
      const char* expected;
    };
    // The two failure texts mean different things: "Failed to get data" is for a value that is
    // missing or malformed, "Invalid data type" for a well-formed value of another type. Four
    // binary bytes are therefore refused as an integer, though hex(4):05,01,00,00 is read low byte
    // first as 0x0105 = 261. A dword is signed: fffffffb is 2^32 - 5 and reads as -5. A missing
    // string is no failure and reads as empty.
    const Row rows[] = {
        {"dword", "\"V\"=dword:000000cd", true, "205"},
        {"negative dword", "\"V\"=dword:fffffffb", true, "-5"},
        {"short dword", "\"V\"=dword:1", true, "1"},
        {"dword in hex(4)", "\"V\"=hex(4):05,01,00,00", true, "261"},
        {"missing integer", "", true, "Failed to get data for 'V'"},
        {"broken dword", "\"V\"=dword:12g4", true, "Failed to get data for 'V'"},
        {"too long dword", "\"V\"=dword:123456789", true, "Failed to get data for 'V'"},
        {"string as integer", "\"V\"=\"12\"", true, "Invalid data type for 'V'"},
        {"binary as integer", "\"V\"=hex:01,00,00,00", true, "Invalid data type for 'V'"},
        {"big-endian dword", "\"V\"=hex(5):00,00,00,01", true, "Invalid data type for 'V'"},
        {"name without case", "\"v\"=dword:00000002", true, "2"},
        {"later line wins", "\"V\"=dword:1\n\"V\"=dword:2", true, "2"},
        {"deleted value", "\"V\"=dword:1\n\"V\"=-", true, "Failed to get data for 'V'"},
        {"string", "\"V\"=\"/home/a b/c.bmp\"", false, "/home/a b/c.bmp"},
        {"escapes", "\"V\"=\"a\\\\b\\\"c\\\\\"", false, "a\\b\"c\\"},
        {"missing string", "", false, ""},
        {"empty string", "\"V\"=\"\"", false, ""},
        {"expand string", "\"V\"=hex(2):41,00,42,00,00,00", false, "AB"},
        {"string in hex(1) over lines", "\"V\"=hex(1):41,00,0a,00,\\\n  42,00,00,00", false,
         "A\nB"},
        {"integer as string", "\"V\"=dword:00000001", false, "Invalid data type for 'V'"},
        {"unclosed string", "\"V\"=\"abc", false, "Failed to get data for 'V'"},
        {"odd utf-16", "\"V\"=hex(1):41,00,42", false, "Failed to get data for 'V'"},
    };
    for (const Row& row : rows) {
      // The types must match the columns exactly: a bare const char* is taken as a QString, which
      // the QByteArray column would reject.
      QTest::newRow(row.name) << QByteArray(row.line) << row.as_integer << QString(row.expected);
    }
  }
  void readRules() {
    QFETCH(QByteArray, line);
    QFETCH(bool, asInteger);
    QFETCH(QString, expected);
    SettingsStore store = StoreWith(line + "\n");
    QString got;
    // A read error becomes the text to compare, so one expected column serves both values and
    // failures.
    try {
      got = asInteger ? QString::number(store.ReadInteger("V")) : Text(store.ReadString("V"));
    } catch (const SettingsReadError& error) {
      got = error.what();
    }
    QCOMPARE(got, expected);
  }

  // Each row: the stored lines, then the values applied in memory and the
  // failure, given as "name=value" pairs of everything that was read.
  void loadOrder_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("nag256After");
    // The numbers are hexadecimal: 10, 20, 190 and 258 are the 16, 32, 400 and 600 expected below.
    // OpenFolder is left out, and as a missing string it does not make the load fail.
    const QByteArray all =
        "\"Left\"=dword:00000010\n\"Top\"=dword:00000020\n\"Height\"=dword:00000190\n"
        "\"Width\"=dword:00000258\n\"Filter\"=dword:00000005\n\"Nag256\"=dword:00000001\n"
        "\"LastOpen\"=\"/p/a.bmp\"\n\"LastSave\"=\"/q/a.jpg\"\n\"ExpertMode\"=dword:00000001\n";
    // Fails at the first read, so this row shows the defaults. Nag256 is not in the file
    // beforehand, yet the failed load leaves it there as 0.
    QTest::newRow("empty key") << QByteArray()
                               << "bounds=-,-,-,- filter=1 caution=0 open= save= "
                                  "expert=0"
                               << "Failed to get data for 'Left'"
                               << "0";
    QTest::newRow("every value")
        << all << "bounds=16,32,400,600 filter=5 caution=1 open=/p/a.bmp save=/q/a.jpg expert=1"
        << ""
        << "1";
    // What was read before the failure stays applied; nothing is rolled back.
    QTest::newRow("only Left and Top")
        << QByteArray("\"Left\"=dword:00000010\n\"Top\"=dword:00000020\n")
        << "bounds=16,32,-,- filter=1 caution=0 open= save= expert=0"
        << "Failed to get data for 'Height'"
        << "0";
    // Memory and disk part here: the caution flag was read as 1 and stays so in the values, while
    // the failure sets Nag256 in the file back to 0.
    QTest::newRow("caution shown, expert mode missing")
        << QByteArray(all).replace("\"ExpertMode\"=dword:00000001\n", "")
        << "bounds=16,32,400,600 filter=5 caution=1 open=/p/a.bmp save=/q/a.jpg expert=0"
        << "Failed to get data for 'ExpertMode'"
        << "0";
    // The save path stays empty although the file holds one, because LastSave is read after
    // LastOpen.
    QTest::newRow("LastOpen stored as a number")
        << QByteArray(all).replace("\"LastOpen\"=\"/p/a.bmp\"", "\"LastOpen\"=dword:00000007")
        << "bounds=16,32,400,600 filter=5 caution=1 open= save= expert=0"
        << "Invalid data type for 'LastOpen'"
        << "0";
    QTest::newRow("missing strings read as empty")
        << QByteArray(all)
               .replace("\"LastOpen\"=\"/p/a.bmp\"\n", "")
               .replace("\"LastSave\"=\"/q/a.jpg\"\n", "")
        << "bounds=16,32,400,600 filter=5 caution=1 open= save= expert=1"
        << ""
        << "1";
    // The caution stays 0 although the file has Nag256 as 1: Filter is read before it, and after
    // the four bounds.
    QTest::newRow("Filter as a string")
        << QByteArray(all).replace("\"Filter\"=dword:00000005", "\"Filter\"=\"5\"")
        << "bounds=16,32,400,600 filter=1 caution=0 open= save= expert=0"
        << "Invalid data type for 'Filter'"
        << "0";
    // OpenFolder is read last, so everything else is applied, but its failure still resets Nag256.
    QTest::newRow("OpenFolder stored as a number")
        << QByteArray(all).append("\"OpenFolder\"=dword:00000001\n")
        << "bounds=16,32,400,600 filter=5 caution=1 open=/p/a.bmp save=/q/a.jpg expert=1"
        << "Invalid data type for 'OpenFolder'"
        << "0";
    // Loading does not check the range of the filter index, so 9 reaches the values as it is.
    QTest::newRow("Filter out of range is kept")
        << QByteArray(all).replace("\"Filter\"=dword:00000005", "\"Filter\"=dword:00000009")
        << "bounds=16,32,400,600 filter=9 caution=1 open=/p/a.bmp save=/q/a.jpg expert=1"
        << ""
        << "1";
  }
  void loadOrder() {
    QFETCH(QByteArray, lines);
    QFETCH(QString, applied);
    QFETCH(QString, failure);
    QFETCH(QString, nag256After);
    SettingsStore store = StoreWith(lines);
    SettingsValues values;
    const std::string failed = LoadSettings(store, values);
    // A dash marks a bound that was never read, which a 0 would hide.
    auto bound = [](const std::optional<std::int32_t>& v) {
      return v ? QString::number(*v) : QString("-");
    };
    const QString got =
        QString("bounds=%1,%2,%3,%4 filter=%5 caution=%6 open=%7 save=%8 expert=%9")
            .arg(bound(values.Left), bound(values.Top), bound(values.Height), bound(values.Width),
                 QString::number(values.FilterIndex), QString::number(values.CautionShown),
                 Text(values.LastOpen), Text(values.LastSave), QString::number(values.ExpertMode));
    QCOMPARE(got, applied);
    QCOMPARE(Text(failed), failure);
    // The rewritten "Nag256" is on disk, not only in memory.
    SettingsStore reread(path_.toStdString());
    QVERIFY(reread.Open());
    QCOMPARE(QString::number(reread.ReadInteger("Nag256")), nag256After);
  }

  // The load fails at Left, before Nag256 is read, so a flag set earlier in memory must survive.
  void failedReadKeepsCautionInMemory() {
    SettingsStore store = StoreWith("");
    SettingsValues values;
    values.CautionShown = 1;
    LoadSettings(store, values);
    QCOMPARE(values.CautionShown, 1);
  }

  void firstRunThenRestart() {
    SettingsStore first(path_.toStdString());
    // A file that does not exist opens as an empty key, not as an error.
    QVERIFY(first.Open());
    SettingsValues values;
    // This load fails at Left and writes Nag256 as 0, which is why that name comes first in the
    // file; StoreCautionShown then turns it into 1.
    LoadSettings(first, values);
    StoreCautionShown(first, values);
    values.Left = -8;
    values.Top = 12;
    values.Height = 610;
    values.Width = 845;
    values.FilterIndex = 5;
    // The quote and the backslash clash with the quoting of the text form, and the line feed would
    // split the line. The path must still come back unchanged below.
    values.LastOpen = "/pics/odd \"name\"\\ with\nbreak.bmp";
    values.LastSave = "/out/r\xc3\xa9sum\xc3\xa9.jpg";
    values.ExpertMode = true;
    values.OpenFolder = "/pics/";
    QVERIFY(StoreSettings(first, values));

    // The values stand in the order they were first written, Nag256 first.
    const QList<QByteArray> lines = ReadFile(path_).split('\n');
    QStringList names;
    // Takes the name between the first two quotes of a line. The header, the key line and indented
    // continuation lines do not start with a quote and are skipped.
    for (const QByteArray& line : lines)
      if (line.startsWith('"')) names << QString(line.mid(1, line.indexOf('"', 1) - 1));
    QCOMPARE(names, QStringList({"Nag256", "Left", "Top", "Height", "Width", "Filter", "LastSave",
                                 "LastOpen", "ExpertMode", "OpenFolder"}));
    QVERIFY(lines.contains("\"Nag256\"=dword:00000001"));
    // A negative number is stored as its 32-bit pattern: 2^32 - 8 is fffffff8.
    QVERIFY(lines.contains("\"Left\"=dword:fffffff8"));

    SettingsStore second(path_.toStdString());
    QVERIFY(second.Open());
    SettingsValues restored;
    QCOMPARE(Text(LoadSettings(second, restored)), QString());
    QCOMPARE(restored.Left, std::optional<std::int32_t>(-8));
    QCOMPARE(restored.Width, std::optional<std::int32_t>(845));
    QCOMPARE(restored.FilterIndex, 5);
    QCOMPARE(restored.CautionShown, 1);
    QCOMPARE(Text(restored.LastOpen), Text(values.LastOpen));
    QCOMPARE(Text(restored.LastSave), Text(values.LastSave));
    QVERIFY(restored.ExpertMode);
    QCOMPARE(Text(restored.OpenFolder), QString("/pics/"));
  }

  void foreignValuesSurviveARewrite() {
    SettingsStore store =
        StoreWith("\"Blob\"=hex:01,02,\\\n  03\n\"Note\"=\"x\\\\y\"\n\"Left\"=dword:00000001\n");
    store.WriteInteger("Left", 2);
    QVERIFY(store.Flush());
    const QByteArray text = ReadFile(path_);
    // The store has no use for this binary value but must keep its bytes; only the line break
    // inside it goes, as the continued line is joined.
    QVERIFY2(text.contains("\"Blob\"=hex:01,02,03\n"), text.constData());
    QVERIFY(text.contains("\"Note\"=\"x\\\\y\"\n"));
    QVERIFY(text.contains("\"Left\"=dword:00000002\n"));
    // The write must leave no helper file beside the settings file.
    QCOMPARE(QDir(QFileInfo(path_).path()).entryList(QDir::Files), QStringList({"Zentrik.reg"}));
  }

  void unreadableStoreIsNeverOverwritten() {
    // A file too large to be ours reads as an empty key and stays as it is.
    QByteArray big(kMaxSettingsFileBytes + 10, ';');
    WriteFile(path_, big);
    SettingsStore store(path_.toStdString());
    // Unlike a missing file, this one makes Open fail. The store has to remember that, since both
    // LoadSettings and StoreSettings would otherwise write to the file.
    QVERIFY(!store.Open());
    SettingsValues values;
    LoadSettings(store, values);
    QVERIFY(!StoreSettings(store, values));
    QCOMPARE(ReadFile(path_).size(), big.size());
  }

  void unwritableStoreDoesNotStopTheProgram() {
    // The configuration folder is a plain file, so nothing can be created below it.
    const QString blocker = dir_.filePath("blocker");
    WriteFile(blocker, "x");
    SettingsStore store((blocker + "/Telvane/Zentrik.reg").toStdString());
    QVERIFY(store.Open());
    SettingsValues values;
    QCOMPARE(Text(LoadSettings(store, values)), QString("Failed to get data for 'Left'"));
    // The flag is set in memory even though it cannot be saved, and no call here throws; only the
    // result of StoreSettings tells of the failure.
    StoreCautionShown(store, values);
    QCOMPARE(values.CautionShown, 1);
    QVERIFY(!StoreSettings(store, values));
  }

  void defaultPath() {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    QCOMPARE(Text(SettingsStore::DefaultPath()), QString("/cfg/Telvane/Zentrik.reg"));
    // A relative value is ignored and gives the same path as an unset variable.
    qputenv("XDG_CONFIG_HOME", "relative");
    QCOMPARE(Text(SettingsStore::DefaultPath()), QDir::homePath() + "/.config/Telvane/Zentrik.reg");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(Text(SettingsStore::DefaultPath()), QDir::homePath() + "/.config/Telvane/Zentrik.reg");
    // A null array means the variable was not set, so it stays unset; one that was set but empty
    // is put back.
    if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
  }
};

// Creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
