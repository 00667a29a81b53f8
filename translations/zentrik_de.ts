<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>zentrik::AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Version %2&lt;br&gt;&lt;br&gt;Makes JPEG files small.</source>
        <translation>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Version %2&lt;br&gt;&lt;br&gt;Macht JPEG-Dateien klein.</translation>
    </message>
</context>
<context>
    <name>zentrik::BatchMode</name>
    <message>
        <source>Batch Mode</source>
        <translation>Stapelverarbeitung</translation>
    </message>
    <message>
        <source>not saved</source>
        <translation>nicht gespeichert</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <comment>the failed files named first, then how many others</comment>
        <translation>
            <numerusform>%1 und %n weitere</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>the current folder</source>
        <comment>compressed into the current folder</comment>
        <translation>den aktuellen Ordner</translation>
    </message>
    <message>
        <source>the current folder</source>
        <comment>saved in the current folder</comment>
        <translation>dem aktuellen Ordner</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. It would replace the file saved from &quot;%2&quot; earlier in this batch</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. Sie würde die Datei ersetzen, die zuvor in dieser Stapelverarbeitung aus „%2“ gespeichert wurde</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. It would replace &quot;%2&quot;, which this batch has not compressed yet</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. Sie würde die Datei „%2“ ersetzen, die diese Stapelverarbeitung noch nicht komprimiert hat</translation>
    </message>
    <message>
        <source>%1 of %2: %3</source>
        <comment>position in the batch, its length, the file&apos;s name</comment>
        <translation>%1 von %2: %3</translation>
    </message>
    <message>
        <source>%1 files selected.
Do you want the remaining file to be compressed automatically, with these settings, into %2?</source>
        <translation>%1 Dateien ausgewählt.
Soll die restliche Datei mit diesen Einstellungen automatisch in %2 komprimiert werden?</translation>
    </message>
    <message numerus="yes">
        <source>%1 files selected.
Do you want the remaining %n files to be compressed automatically, with these settings, into %2?</source>
        <translation>
            <numerusform>%1 Dateien ausgewählt.
Soll die restliche Datei mit diesen Einstellungen automatisch in %2 komprimiert werden?</numerusform>
            <numerusform>%1 Dateien ausgewählt.
Sollen die restlichen %n Dateien mit diesen Einstellungen automatisch in %2 komprimiert werden?</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing saved</source>
        <translation>Nichts gespeichert</translation>
    </message>
    <message numerus="yes">
        <source>%n saved in %1</source>
        <comment>files saved, the folder</comment>
        <translation>
            <numerusform>%n Datei in %1 gespeichert</numerusform>
            <numerusform>%n Dateien in %1 gespeichert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, %n failed: %2</source>
        <comment>what was saved, then the failed files&apos; names</comment>
        <translation>
            <numerusform>%1, %n fehlgeschlagen: %2</numerusform>
            <numerusform>%1, %n fehlgeschlagen: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (saved): %2</source>
        <comment>a file saved with a warning, the warning</comment>
        <translation>%1 (gespeichert): %2</translation>
    </message>
    <message numerus="yes">
        <source>The batch did not start: none of the %n selected files could be opened.</source>
        <translation>
            <numerusform>Die Stapelverarbeitung hat nicht begonnen: Die ausgewählte Datei ließ sich nicht öffnen.</numerusform>
            <numerusform>Die Stapelverarbeitung hat nicht begonnen: Keine der %n ausgewählten Dateien ließ sich öffnen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of the %1 selected files could not be opened: %2.</source>
        <comment>how many failed, how many were selected, their names</comment>
        <translation>
            <numerusform>%n der %1 ausgewählten Dateien ließ sich nicht öffnen: %2.</numerusform>
            <numerusform>%n der %1 ausgewählten Dateien ließen sich nicht öffnen: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The batch goes on with the other %n.</source>
        <translation>
            <numerusform>Die Stapelverarbeitung wird mit der übrigen Datei fortgesetzt.</numerusform>
            <numerusform>Die Stapelverarbeitung wird mit den übrigen %n fortgesetzt.</numerusform>
        </translation>
    </message>
    <message>
        <source>The batch did not start: only %1 could be opened.</source>
        <translation>Die Stapelverarbeitung hat nicht begonnen: Nur %1 ließ sich öffnen.</translation>
    </message>
</context>
<context>
    <name>zentrik::DifferenceLegend</name>
    <message>
        <source>Difference ×%1:</source>
        <translation>Unterschied ×%1:</translation>
    </message>
    <message>
        <source>The compressed window shows |compressed − source|, the largest of the three channel differences, ×%1 on the heat scale; the numbers are levels of 0 to 255</source>
        <translation>Das komprimierte Fenster zeigt |komprimiert − Quelle|, den größten der drei Kanalunterschiede, ×%1 auf der Wärmeskala; die Zahlen sind Stufen von 0 bis 255</translation>
    </message>
</context>
<context>
    <name>zentrik::FileDialogs</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>All Pictures (*.bmp *.jpg *.jpeg *.jpe *.tif *.tiff *.tga *.png *.webp *.heic *.heif *.avif *.ppm *.pgm *.pbm *.pnm)</source>
        <translation>Alle Bilder (*.bmp *.jpg *.jpeg *.jpe *.tif *.tiff *.tga *.png *.webp *.heic *.heif *.avif *.ppm *.pgm *.pbm *.pnm)</translation>
    </message>
    <message>
        <source>Bitmap files (*.bmp) (*.bmp)</source>
        <translation>Bitmap-Dateien (*.bmp) (*.bmp)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg) (*.jpg *.jpeg *.jpe)</source>
        <translation>JPEG-Dateien (*.jpg) (*.jpg *.jpeg *.jpe)</translation>
    </message>
    <message>
        <source>TIFF files (*.tif) (*.tif *.tiff)</source>
        <translation>TIFF-Dateien (*.tif) (*.tif *.tiff)</translation>
    </message>
    <message>
        <source>Targa files (*.tga) (*.tga)</source>
        <translation>Targa-Dateien (*.tga) (*.tga)</translation>
    </message>
    <message>
        <source>PNG files (*.png) (*.png)</source>
        <translation>PNG-Dateien (*.png) (*.png)</translation>
    </message>
    <message>
        <source>WebP files (*.webp) (*.webp)</source>
        <translation>WebP-Dateien (*.webp) (*.webp)</translation>
    </message>
    <message>
        <source>HEIC and AVIF files (*.heic *.avif) (*.heic *.heif *.avif)</source>
        <translation>HEIC- und AVIF-Dateien (*.heic *.avif) (*.heic *.heif *.avif)</translation>
    </message>
    <message>
        <source>PNM files (*.ppm *.pgm *.pbm) (*.ppm *.pgm *.pbm *.pnm)</source>
        <translation>PNM-Dateien (*.ppm *.pgm *.pbm) (*.ppm *.pgm *.pbm *.pnm)</translation>
    </message>
    <message>
        <source>All files (*.*) (*)</source>
        <translation>Alle Dateien (*.*) (*)</translation>
    </message>
    <message>
        <source>JPEG (*.jpg) (*.jpg)</source>
        <translation>JPEG (*.jpg) (*.jpg)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>zentrik::HelpViewer</name>
    <message>
        <source>Zentrik Help</source>
        <translation>Zentrik-Hilfe</translation>
    </message>
</context>
<context>
    <name>zentrik::MainWindow</name>
    <message>
        <source>Caution</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Zentrik is best used with Display Property Settings set to HiColor (16 bit) or TrueColor (24 bit).
See help for details</source>
        <translation>Zentrik arbeitet am besten mit einer Farbtiefe der Anzeige von HiColor (16 Bit) oder TrueColor (24 Bit).
Einzelheiten stehen in der Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open an existing file</source>
        <translation>Eine vorhandene Datei öffnen</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Paste from clipboard</source>
        <translation>Aus der Zwischenablage einfügen</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Save current file as...</source>
        <translation>Aktuelle Datei speichern unter...</translation>
    </message>
    <message>
        <source>&amp;Batch</source>
        <translation>&amp;Stapelverarbeitung</translation>
    </message>
    <message>
        <source>Compress multiple files</source>
        <translation>Mehrere Dateien komprimieren</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>Close image windows</source>
        <translation>Bildfenster schließen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Zoom x 2</source>
        <translation>&amp;Zoom x 2</translation>
    </message>
    <message>
        <source>E&amp;xpert Mode</source>
        <translation>E&amp;xpertenmodus</translation>
    </message>
    <message>
        <source>Expert or Standard mode|Flip Between Expert and Standard mode. Expert mode support more powerful extra compression modes.</source>
        <translation>Experten- oder Standardmodus|Zwischen Experten- und Standardmodus wechseln. Der Expertenmodus bietet stärkere Zusatzkompressionen.</translation>
    </message>
    <message>
        <source>Optimise for &amp;Size</source>
        <translation>Auf &amp;Größe optimieren</translation>
    </message>
    <message>
        <source>Optimise for Size|The smallest file at about the same look: perceptual tables, each block&apos;s values chosen by a search, and an sRGB colour profile left out.</source>
        <translation>Auf Größe optimieren|Die kleinste Datei bei etwa gleichem Aussehen: wahrnehmungsbasierte Tabellen, die Werte jedes Blocks per Suche gewählt und ein sRGB-Farbprofil weggelassen.</translation>
    </message>
    <message>
        <source>&amp;Remove Extra Compression</source>
        <translation>Zusatzkompression &amp;entfernen</translation>
    </message>
    <message>
        <source>Remove Extra Compression|Remove Extra Compression from the Image. Use Mouse to select areas.</source>
        <translation>Zusatzkompression entfernen|Die Zusatzkompression aus dem Bild entfernen. Bereiche mit der Maus auswählen.</translation>
    </message>
    <message>
        <source>&amp;Compress More</source>
        <translation>&amp;Stärker komprimieren</translation>
    </message>
    <message>
        <source>Compress More|Compress the Image some more. Use Mouse to select areas.</source>
        <translation>Stärker komprimieren|Das Bild etwas stärker komprimieren. Bereiche mit der Maus auswählen.</translation>
    </message>
    <message>
        <source>Compress &amp;Even More</source>
        <translation>Noch stär&amp;ker komprimieren</translation>
    </message>
    <message>
        <source>Compress Even More|Compress the Image even more. Use Mouse to select areas.</source>
        <translation>Noch stärker komprimieren|Das Bild noch stärker komprimieren. Bereiche mit der Maus auswählen.</translation>
    </message>
    <message>
        <source>Compress &amp;Much More</source>
        <translation>&amp;Viel stärker komprimieren</translation>
    </message>
    <message>
        <source>Compress Much More|Compress the Image much more. Use Mouse to select areas. (Extra Color only)</source>
        <translation>Viel stärker komprimieren|Das Bild viel stärker komprimieren. Bereiche mit der Maus auswählen. (Nur mit Extrafarbe)</translation>
    </message>
    <message>
        <source>&amp;Freehand selection</source>
        <translation>&amp;Freihandauswahl</translation>
    </message>
    <message>
        <source>Select areas with the freehand tool.</source>
        <translation>Bereiche mit dem Freihandwerkzeug auswählen.</translation>
    </message>
    <message>
        <source>Rec&amp;tangle selection</source>
        <translation>&amp;Rechteckauswahl</translation>
    </message>
    <message>
        <source>Select areas with the rectangle tool.</source>
        <translation>Bereiche mit dem Rechteckwerkzeug auswählen.</translation>
    </message>
    <message>
        <source>&amp;Line selection</source>
        <translation>&amp;Linienauswahl</translation>
    </message>
    <message>
        <source>Select areas with the line tool.</source>
        <translation>Bereiche mit dem Linienwerkzeug auswählen.</translation>
    </message>
    <message>
        <source>Help &amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>File related commands</source>
        <translation>Befehle für Dateien</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Undo and Redo</source>
        <translation>Rückgängig und Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Help topics</source>
        <translation>Hilfethemen</translation>
    </message>
    <message>
        <source>Keep Colour &amp;Profile</source>
        <translation>Farb&amp;profil behalten</translation>
    </message>
    <message>
        <source>Keep the colour profile|The output carries the source&apos;s colour profile, so its colours look the same.</source>
        <translation>Farbprofil behalten|Die Ausgabe trägt das Farbprofil der Quelle, damit ihre Farben gleich aussehen.</translation>
    </message>
    <message>
        <source>&amp;Keep Metadata</source>
        <translation>&amp;Metadaten behalten</translation>
    </message>
    <message>
        <source>Keep EXIF and XMP|The output carries the source&apos;s EXIF and XMP data, without the GPS position.</source>
        <translation>EXIF und XMP behalten|Die Ausgabe trägt die EXIF- und XMP-Daten der Quelle, ohne die GPS-Position.</translation>
    </message>
    <message>
        <source>Visually lossless</source>
        <translation>Visuell verlustfrei</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>PSNR %1 dB, SSIM %2</source>
        <translation>PSNR %1 dB, SSIM %2</translation>
    </message>
    <message>
        <source>Butteraugli %1 (3-norm %2)</source>
        <translation>Butteraugli %1 (3-Norm %2)</translation>
    </message>
    <message>
        <source>unmarked</source>
        <translation>unmarkiert</translation>
    </message>
    <message>
        <source>level 1</source>
        <translation>Stufe 1</translation>
    </message>
    <message>
        <source>level 2</source>
        <translation>Stufe 2</translation>
    </message>
    <message>
        <source>level 3</source>
        <translation>Stufe 3</translation>
    </message>
    <message>
        <source>unmarked SSIM %1</source>
        <translation>unmarkiert SSIM %1</translation>
    </message>
    <message>
        <source>Target KB</source>
        <translation>Ziel-KB</translation>
    </message>
    <message>
        <source>Target size in KB</source>
        <translation>Zielgröße in KB</translation>
    </message>
    <message>
        <source>Target Size|The highest quality whose saved file is at most this many KB (1024 bytes). Empty = off</source>
        <translation>Zielgröße|Die höchste Qualität, deren gespeicherte Datei höchstens so viele KB (1024 Bytes) groß ist. Leer = aus</translation>
    </message>
    <message>
        <source>Target look</source>
        <translation>Zielaussehen</translation>
    </message>
    <message>
        <source>Target Look|The smallest file whose SSIMULACRA2 score (of the unmarked area when regions are marked) reaches this: a preset or a score up to 100. Empty = off</source>
        <translation>Zielaussehen|Die kleinste Datei, deren SSIMULACRA2-Wert (des unmarkierten Bereichs, wenn Bereiche markiert sind) dies erreicht: eine Vorgabe oder ein Wert bis 100. Leer = aus</translation>
    </message>
    <message>
        <source>Even quality 1 is larger than the target size</source>
        <translation>Selbst Qualität 1 ist größer als die Zielgröße</translation>
    </message>
    <message>
        <source>Even quality 100 does not reach the target look</source>
        <translation>Selbst Qualität 100 erreicht das Zielaussehen nicht</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>Suche läuft…</translation>
    </message>
    <message>
        <source>Searching… quality %1–%2</source>
        <translation>Suche läuft… Qualität %1–%2</translation>
    </message>
    <message>
        <source> - output larger than the JPEG source</source>
        <translation> - Ausgabe größer als die JPEG-Quelle</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open File|Open Image File</source>
        <translation>Datei öffnen|Bilddatei öffnen</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Paste Image|Paste Image from Clipboard</source>
        <translation>Bild einfügen|Bild aus der Zwischenablage einfügen</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message>
        <source>Compress More|Compress the Image some more. Use Mouse to uncompress areas.</source>
        <translation>Stärker komprimieren|Das Bild etwas stärker komprimieren. Bereiche mit der Maus von der Kompression ausnehmen.</translation>
    </message>
    <message>
        <source>&amp;&amp;More</source>
        <translation>&amp;&amp;Mehr</translation>
    </message>
    <message>
        <source>Compress Even More|Compress the Image even more. Use Mouse to uncompress areas.</source>
        <translation>Noch stärker komprimieren|Das Bild noch stärker komprimieren. Bereiche mit der Maus von der Kompression ausnehmen.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Select Grayscale|Output a Grayscale JPEG file</source>
        <translation>Graustufen wählen|Eine JPEG-Datei in Graustufen ausgeben</translation>
    </message>
    <message>
        <source>Extra Color</source>
        <translation>Extrafarbe</translation>
    </message>
    <message>
        <source>Select Extra Color (see Help)</source>
        <translation>Extrafarbe wählen (siehe Hilfe)</translation>
    </message>
    <message>
        <source>Progressive</source>
        <translation>Progressiv</translation>
    </message>
    <message>
        <source>Select Progressive JPEG|Select Progressive (Gradual Display) JPEG</source>
        <translation>Progressives JPEG wählen|Progressives JPEG (schrittweiser Bildaufbau) wählen</translation>
    </message>
    <message>
        <source>Set the File Size and Quality</source>
        <translation>Dateigröße und Qualität einstellen</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Kleine</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Große</translation>
    </message>
    <message>
        <source>Slide to set Small or Large File</source>
        <translation>Schieben für kleine oder große Datei</translation>
    </message>
    <message>
        <source>Quality, small to large file</source>
        <translation>Qualität, kleine bis große Datei</translation>
    </message>
    <message>
        <source>Quality|Quality, 1 = Very Low, 100 = very high</source>
        <translation>Qualität|Qualität, 1 = sehr niedrig, 100 = sehr hoch</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Quality up or down</source>
        <translation>Qualität höher oder niedriger</translation>
    </message>
    <message>
        <source>Remove Extra Compression|Remove Extra Compression from the Image. Use Mouse to select areas. Double click for whole image.</source>
        <translation>Zusatzkompression entfernen|Die Zusatzkompression aus dem Bild entfernen. Bereiche mit der Maus auswählen. Doppelklick für das ganze Bild.</translation>
    </message>
    <message>
        <source>Compress More|Compress the Image some more. Use Mouse to select areas. Double click for whole image.</source>
        <translation>Stärker komprimieren|Das Bild etwas stärker komprimieren. Bereiche mit der Maus auswählen. Doppelklick für das ganze Bild.</translation>
    </message>
    <message>
        <source>Compress Even More|Compress the Image even more. Use Mouse to select areas. Double click for whole image.</source>
        <translation>Noch stärker komprimieren|Das Bild noch stärker komprimieren. Bereiche mit der Maus auswählen. Doppelklick für das ganze Bild.</translation>
    </message>
    <message>
        <source>Compress Much More|Compress the Image much more. Use Mouse to select areas. Double click for whole image. (Extra Color only)</source>
        <translation>Viel stärker komprimieren|Das Bild viel stärker komprimieren. Bereiche mit der Maus auswählen. Doppelklick für das ganze Bild. (Nur mit Extrafarbe)</translation>
    </message>
    <message>
        <source>Rectangle selection|Select areas with the rectangle tool.</source>
        <translation>Rechteckauswahl|Bereiche mit dem Rechteckwerkzeug auswählen.</translation>
    </message>
    <message>
        <source>Line selection|Select areas with the line tool.</source>
        <translation>Linienauswahl|Bereiche mit dem Linienwerkzeug auswählen.</translation>
    </message>
    <message>
        <source>Freehand selection|Select areas with the freehand tool.</source>
        <translation>Freihandauswahl|Bereiche mit dem Freihandwerkzeug auswählen.</translation>
    </message>
    <message>
        <source>Undo|Undo last area selection.</source>
        <translation>Rückgängig|Die letzte Bereichsauswahl rückgängig machen.</translation>
    </message>
    <message>
        <source>&amp;Fit in Window</source>
        <translation>In Fenster &amp;einpassen</translation>
    </message>
    <message>
        <source>&amp;25 %</source>
        <translation>&amp;25 %</translation>
    </message>
    <message>
        <source>&amp;50 %</source>
        <translation>&amp;50 %</translation>
    </message>
    <message>
        <source>&amp;100 %</source>
        <translation>&amp;100 %</translation>
    </message>
    <message>
        <source>2&amp;00 %</source>
        <translation>2&amp;00 %</translation>
    </message>
    <message>
        <source>&amp;400 %</source>
        <translation>&amp;400 %</translation>
    </message>
    <message>
        <source>&amp;Actual Pixels</source>
        <translation>&amp;Tatsächliche Pixel</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>&amp;Link Views</source>
        <translation>Ansichten &amp;verbinden</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Nebeneinander</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>Ü&amp;berlappend</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>Nä&amp;chstes</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>Zoom of the active picture window</source>
        <translation>Zoom des aktiven Bildfensters</translation>
    </message>
</context>
<context>
    <name>zentrik::Messages</name>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genug Speicher</translation>
    </message>
    <message>
        <source>

File: %1</source>
        <translation>

Datei: %1</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>zentrik::StatusLine</name>
    <message>
        <source>Saved %1, %2 bytes</source>
        <translation>%1 gespeichert, %2 Bytes</translation>
    </message>
</context>
<context>
    <name>zentrik::ViewContent</name>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>(No recent files)</source>
        <translation>(Keine zuletzt geöffneten Dateien)</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no longer there. It has been removed from the list.</source>
        <translation>Die Datei „%1“ ist nicht mehr vorhanden. Sie wurde aus der Liste entfernt.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source> progressive</source>
        <translation> progressiv</translation>
    </message>
    <message>
        <source> (%1 % vs file)</source>
        <translation> (%1 % gegenüber Datei)</translation>
    </message>
    <message>
        <source>Size of the compressed file, and its change against the opened file</source>
        <translation>Größe der komprimierten Datei und ihre Änderung gegenüber der geöffneten Datei</translation>
    </message>
    <message>
        <source>&amp;Split Compare</source>
        <translation>&amp;Split-Vergleich</translation>
    </message>
    <message>
        <source>Split Compare|Show the source left and the compressed picture right of a divider</source>
        <translation>Split-Vergleich|Die Quelle links und das komprimierte Bild rechts einer Trennlinie zeigen</translation>
    </message>
    <message>
        <source>Show &amp;Difference</source>
        <translation>&amp;Unterschied zeigen</translation>
    </message>
    <message>
        <source>Show Difference|Show where the compressed picture differs from the source</source>
        <translation>Unterschied zeigen|Zeigen, wo das komprimierte Bild von der Quelle abweicht</translation>
    </message>
    <message>
        <source>Show &amp;Regions</source>
        <translation>&amp;Bereiche zeigen</translation>
    </message>
    <message>
        <source>Show Regions|Tint the areas marked for extra compression on the source view</source>
        <translation>Bereiche zeigen|Die für Zusatzkompression markierten Bereiche in der Quellansicht einfärben</translation>
    </message>
    <message>
        <source>Regions on &amp;Compressed View</source>
        <translation>Bereiche auch in der k&amp;omprimierten Ansicht</translation>
    </message>
    <message>
        <source>Regions on Compressed View|Show Regions tints the compressed view too</source>
        <translation>Bereiche in der komprimierten Ansicht|„Bereiche zeigen“ färbt auch die komprimierte Ansicht ein</translation>
    </message>
    <message>
        <source>Split: source | compressed, %1</source>
        <translation>Geteilt: Quelle | komprimiert, %1</translation>
    </message>
    <message>
        <source>Open a picture (Ctrl+O), drop one here, or paste one (Ctrl+V)</source>
        <translation>Ein Bild öffnen (Strg+O), hierher ziehen oder einfügen (Strg+V)</translation>
    </message>
</context>
</TS>
